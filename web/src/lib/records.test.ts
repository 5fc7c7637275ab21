import { describe, expect, it } from 'vitest';
import {
  RECORD_TYPES,
  formatDate,
  format_relative_time,
  meetingLists,
  parse_meta,
  parse_tags,
  type RelativeTimeVariant,
} from './records';

// A fixed local "now": 2025-06-20 12:00 local time.
const now = new Date(2025, 5, 20, 12, 0, 0).getTime();
const ago = (ms: number) => new Date(now - ms).toISOString();
const s = 1_000;
const min = 60 * s;
const h = 60 * min;
const d = 24 * h;

describe('format_relative_time', () => {
  // elapsed, then weeks, no-weeks, short, search, days
  const cases: [string, number, string, string, string, string, string][] = [
    ['59 s', 59 * s, 'Just now', 'Just now', 'Just now', 'just now', 'Today'],
    ['60 s', 60 * s, '1m ago', '1m ago', '1m ago', '1m ago', 'Today'],
    ['59 min', 59 * min + 59 * s, '59m ago', '59m ago', '59m ago', '59m ago', 'Today'],
    ['60 min', 60 * min, '1h ago', '1h ago', '1h ago', '1h ago', 'Today'],
    ['23 h 59', 24 * h - s, '23h ago', '23h ago', '23h ago', '23h ago', 'Today'],
    ['24 h', 24 * h, 'Yesterday', 'Yesterday', '1d ago', '1d ago', '1 day ago'],
    ['2 days', 2 * d, '2d ago', '2d ago', '2d ago', '2d ago', '2 days ago'],
    ['6 days 23 h', 7 * d - h, '6d ago', '6d ago', '6d ago', '6d ago', '6 days ago'],
    ['7 days', 7 * d, '1w ago', 'Jun 13', 'Jun 13', '1w ago', '1 weeks ago'],
    ['13 days', 13 * d, '1w ago', 'Jun 7', 'Jun 7', '1w ago', '1 weeks ago'],
    ['29 days', 29 * d, '4w ago', 'May 22', 'May 22', '4w ago', '4 weeks ago'],
    ['30 days', 30 * d, 'May 21', 'May 21', 'May 21', '1mo ago', '1 months ago'],
    ['364 days', 364 * d, 'Jun 21', 'Jun 21', 'Jun 21', '12mo ago', '12 months ago'],
    ['365 days', 365 * d, 'Jun 20', 'Jun 20', 'Jun 20', '12mo ago', '1 years ago'],
    ['800 days', 800 * d, 'Apr 12', 'Apr 12', 'Apr 12', '26mo ago', '2 years ago'],
  ];
  const variants: RelativeTimeVariant[] = ['weeks', 'no-weeks', 'short', 'search', 'days'];

  it.each(cases)('%s', (_name, elapsed, ...expected) => {
    const got = variants.map((variant) => format_relative_time(ago(elapsed), variant, now));
    expect(got).toEqual(expected);
  });

  it('gives no text for a timestamp that does not parse', () => {
    expect(variants.map((variant) => format_relative_time('yesterday-ish', variant, now))).toEqual(['', '', '', '', '']);
  });

  it('writes the detail date with its year', () => {
    expect(formatDate(new Date(2025, 2, 5, 9).toISOString())).toBe('Mar 5, 2025');
    expect(formatDate('not a date')).toBe('');
  });
});

describe('parse_tags', () => {
  it.each([
    ['["a","b"]', ['a', 'b']],
    ['[]', []],
    ['', []],
    [null, []],
    ['not json', []],
    ['"a"', []],
    ['{"a":1}', []],
    ['["a",1]', []],
    ['["a",null]', []],
    ['[["a"]]', []],
    ['["<img src=x onerror=alert(1)>"]', ['<img src=x onerror=alert(1)>']],
  ])('%s', (text, expected) => {
    expect(parse_tags(text)).toEqual(expected);
  });
});

describe('parse_meta', () => {
  it.each([
    ['{"action_items":["a"],"decisions":["b"],"key_points":["c"]}', { action_items: ['a'], decisions: ['b'], key_points: ['c'] }],
    ['{}', { action_items: [], decisions: [], key_points: [] }],
    ['', { action_items: [], decisions: [], key_points: [] }],
    [null, { action_items: [], decisions: [], key_points: [] }],
    ['{not json', { action_items: [], decisions: [], key_points: [] }],
    ['["a"]', { action_items: [], decisions: [], key_points: [] }],
    ['"text"', { action_items: [], decisions: [], key_points: [] }],
    ['{"action_items":"call Bob","decisions":{"a":1},"key_points":["x",2]}', { action_items: [], decisions: [], key_points: [] }],
  ])('%s', (text, expected) => {
    expect(meetingLists(parse_meta(text))).toEqual(expected);
  });

  it('keeps the whole object', () => {
    expect(parse_meta('{"source":"zoom","key_points":["a"]}')).toEqual({ source: 'zoom', key_points: ['a'] });
  });
});

describe('RECORD_TYPES', () => {
  it('lists the eight types in order', () => {
    expect(RECORD_TYPES.map(({ value, label }) => `${value}:${label}`)).toEqual([
      'decision:Decision',
      'insight:Insight',
      'meeting:Meeting',
      'transcript:Transcript',
      'idea:Idea',
      'context:Context',
      'tasklike:Task',
      'note:Note',
    ]);
  });
});
