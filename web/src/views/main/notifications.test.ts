import { describe, expect, it } from 'vitest';
import type { Notification } from '../../lib/types';
import { badgeText, shownNotifications } from './notifications';

const note = (id: string, type: string): Notification => ({
  id,
  type,
  title: id,
  body: null,
  object_type: null,
  object_id: null,
  status: 'unread',
  created_at: '2026-03-10T10:00:00Z',
});

describe('the bell', () => {
  it.each([
    [0, null],
    [1, '1'],
    [9, '9'],
    [10, '9+'],
    [11, '9+'],
    [-1, null],
  ])('%i unread read %s', (count, text) => {
    expect(badgeText(count)).toBe(text);
  });

  it('shows only to-dos, pending decisions and follow-ups', () => {
    const list = [note('a', 'todo'), note('b', 'insight'), note('c', 'decision_pending'), note('d', 'followup'), note('e', 'meeting')];
    expect(shownNotifications(list).map((n) => n.id)).toEqual(['a', 'c', 'd']);
  });
});
