import { describe, expect, it } from 'vitest';
import { cutText } from './cut';

describe('cutText', () => {
  const emoji50 = '😀'.repeat(50);
  it.each([
    ['50 characters stay whole', 'a'.repeat(50), 50, 47, 'a'.repeat(50)],
    ['60 characters keep 47', 'b'.repeat(60), 50, 47, `${'b'.repeat(47)}...`],
    ['emoji count as one each', emoji50, 50, 47, emoji50],
    ['a cut never splits an emoji', `${'😀'.repeat(51)}`, 50, 47, `${'😀'.repeat(47)}...`],
    ['a quote of 40 stays', 'q'.repeat(40), 40, 37, 'q'.repeat(40)],
    ['a quote of 41 keeps 37', 'q'.repeat(41), 40, 37, `${'q'.repeat(37)}...`],
  ])('%s', (_, text, max, keep, expected) => expect(cutText(text, max, keep)).toBe(expected));
});
