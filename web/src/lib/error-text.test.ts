import { describe, expect, test } from 'vitest';
import { asSentence } from './error-text';

describe('asSentence', () => {
  test.each([
    ['disk I/O error', 'disk I/O error.'],
    ['database is locked.', 'database is locked.'],
    ['  no such table: boards \n', 'no such table: boards.'],
    ['Is the disk full?', 'Is the disk full?'],
    ['Stopped!', 'Stopped!'],
    ['Waited…', 'Waited…'],
    ['version 1.2', 'version 1.2.'],
    ['', ''],
    ['   ', ''],
  ])('%j reads %j', (reason, sentence) => {
    expect(asSentence(reason)).toBe(sentence);
  });
});
