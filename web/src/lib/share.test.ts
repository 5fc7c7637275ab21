import { describe, expect, it } from 'vitest';
import { detailSharePayload, isValidAddress, meetingNotesText, transcriptSharePayload } from './share';
import type { MemoryRecord } from './types';

const record = (fields: Partial<MemoryRecord>): MemoryRecord => ({
  id: 'r1',
  type: 'transcript',
  title: 'Weekly sync',
  summary: null,
  content: null,
  confidence: null,
  tags: null,
  source: null,
  meta: null,
  created_by: 'agent',
  created_at: '2025-03-05T10:00:00Z',
  updated_at: '2025-03-05T10:00:00Z',
  ...fields,
});

describe('isValidAddress', () => {
  it.each([
    ['ada@example.com', true],
    ['a@b.c', true],
    ['first.last@sub.example.org', true],
    ['bad@x', false],
    ['@x.com', false],
    ['a@.com', false],
    ['a@b.', false],
    ['a b@c.d', false],
    ['a@@b.c', false],
    ['', false],
  ])('%s', (address, valid) => {
    expect(isValidAddress(address)).toBe(valid);
  });
});

describe('meetingNotesText', () => {
  it('writes the summary and the non-empty lists in order', () => {
    const meta = { action_items: ['Send the deck'], decisions: [], key_points: ['Budget is fixed', 'Ship in May'] };
    expect(meetingNotesText('Weekly sync', 'We met.', meta)).toBe(
      [
        'Meeting: Weekly sync',
        '',
        'We met.',
        '',
        'Action Items:',
        '- Send the deck',
        '',
        'Key Points:',
        '- Budget is fixed',
        '- Ship in May',
        '',
        '— Shared from Velmarin',
      ].join('\n'),
    );
  });

  it('has only the title and the footer without a summary or lists', () => {
    expect(meetingNotesText('T', null, { decisions: 'not a list' })).toBe('Meeting: T\n\n— Shared from Velmarin');
  });
});

describe('share payloads', () => {
  const full = record({
    summary: 'Short',
    content: 'Long',
    tags: '["a","b"]',
    meta: '{"action_items":["x"],"decisions":[],"key_points":["k"],"duration":42}',
  });

  it('the detail page shares the whole meta and the entities', () => {
    expect(detailSharePayload(full, [{ id: 'e', kind: 'person', name: 'Ada', normalized: 'ada', mention_count: 2, created_at: '' }])).toEqual({
      title: 'Weekly sync',
      summary: 'Short',
      content: 'Long',
      record_type: 'transcript',
      tags: ['a', 'b'],
      meta: { action_items: ['x'], decisions: [], key_points: ['k'], duration: 42 },
      entities: [{ kind: 'person', name: 'Ada' }],
    });
  });

  it('the transcripts page shares the three lists and no entities', () => {
    expect(transcriptSharePayload(full)).toEqual({
      title: 'Weekly sync',
      summary: 'Short',
      content: 'Long',
      record_type: 'transcript',
      tags: ['a', 'b'],
      meta: { action_items: ['x'], decisions: [], key_points: ['k'] },
      entities: [],
    });
  });

  it('leaves out empty texts and reads missing tags and meta as empty', () => {
    expect(transcriptSharePayload(record({ summary: '' }))).toEqual({
      title: 'Weekly sync',
      record_type: 'transcript',
      tags: [],
      meta: {},
      entities: [],
    });
    expect(detailSharePayload(record({ tags: 'nope', meta: '[1]' }), [])).toMatchObject({ tags: [], meta: {} });
  });

  it.each([
    ['tags', { tags: '["a",' }],
    ['meta', { meta: '{action_items:' }],
  ])('the transcripts page refuses unreadable %s', (_name, fields) => {
    expect(() => transcriptSharePayload(record(fields))).toThrow();
  });
});
