import { describe, expect, it } from 'vitest';
import { readAmbientInsight } from './ambient-data';

describe('ambient payload', () => {
  it.each([
    ['empty', {}, { insight: '', sources: [] }],
    ['insight of another type', { insight: 7, sources: [] }, { insight: '', sources: [] }],
    ['sources that are no list', { insight: 'i', sources: 'x' }, { insight: 'i', sources: [] }],
    [
      'malformed sources dropped, the rest kept',
      {
        insight: 'grew 20%',
        sources: [{ id: 'a', type: 'idea', title: 'A' }, { id: 1, type: 'idea', title: 'B' }, null, { id: 'c', type: 'x' }],
        meeting_mode: true,
      },
      { insight: 'grew 20%', sources: [{ id: 'a', type: 'idea', title: 'A' }] },
    ],
  ])('%s', (_name, data, expected) => {
    expect(readAmbientInsight(data)).toEqual(expected);
  });
});
