import { describe, expect, it } from 'vitest';
import { formatElapsed } from './elapsed';

describe('elapsed time', () => {
  it.each([
    [0, '00:00'],
    [59, '00:59'],
    [60, '01:00'],
    [3725, '62:05'],
    [6000, '100:00'],
    [-3, '00:00'],
    [12.9, '00:12'],
  ])('%d seconds read %s', (seconds, expected) => {
    expect(formatElapsed(seconds)).toBe(expected);
  });
});
