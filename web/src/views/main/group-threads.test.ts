import { afterAll, describe, expect, it } from 'vitest';
import type { ChatThread } from '../../lib/types';
import { groupThreadsByDate } from './group-threads';

const thread = (id: string, updatedAt: string): ChatThread => ({
  id,
  title: id,
  context: null,
  created_at: updatedAt,
  updated_at: updatedAt,
});

const originalZone = process.env.TZ;
afterAll(() => {
  process.env.TZ = originalZone;
});

// The same instants fall into other days depending on the local zone.
describe.each([
  {
    zone: 'Asia/Tokyo', // UTC+9: local midnight of 2026-03-10 is 2026-03-09T15:00Z
    now: '2026-03-10T03:00:00Z',
    threads: [
      ['today-start', '2026-03-09T15:00:00Z'],
      ['yesterday-end', '2026-03-09T14:59:59.999Z'],
      ['yesterday-start', '2026-03-08T15:00:00Z'],
      ['week', '2026-03-03T15:00:00Z'],
      ['month', '2026-02-07T15:00:00Z'],
      ['too-old', '2026-02-07T14:59:59Z'],
    ],
  },
  {
    zone: 'America/New_York', // UTC-4 after 8 March 2026: midnight of 2026-03-10 is 04:00Z
    now: '2026-03-10T12:00:00Z',
    threads: [
      ['today-start', '2026-03-10T04:00:00Z'],
      ['yesterday-end', '2026-03-10T03:59:59.999Z'],
      ['yesterday-start', '2026-03-09T04:00:00Z'],
      ['week', '2026-03-03T05:00:00Z'], // still UTC-5 then
      ['month', '2026-02-08T05:00:00Z'],
      ['too-old', '2026-02-08T04:59:59Z'],
    ],
  },
])('in $zone', ({ zone, now, threads }) => {
  it('groups by local midnight and leaves out threads past thirty days', () => {
    process.env.TZ = zone;
    const groups = groupThreadsByDate(
      threads.map(([id, at]) => thread(id ?? '', at ?? '')),
      new Date(now),
    );
    expect(groups.map((group) => [group.label, group.threads.map((t) => t.id)])).toEqual([
      ['Today', ['today-start']],
      ['Yesterday', ['yesterday-end', 'yesterday-start']],
      ['Previous 7 Days', ['week']],
      ['Previous 30 Days', ['month']],
    ]);
  });
});

describe('groupThreadsByDate', () => {
  it('leaves out empty groups and keeps the list order', () => {
    process.env.TZ = 'UTC';
    const groups = groupThreadsByDate(
      [thread('b', '2026-03-01T10:00:00Z'), thread('a', '2026-03-02T10:00:00Z'), thread('bad', 'not a time')],
      new Date('2026-03-10T12:00:00Z'),
    );
    expect(groups).toEqual([{ label: 'Previous 30 Days', threads: [expect.objectContaining({ id: 'b' }), expect.objectContaining({ id: 'a' })] }]);
  });
});
