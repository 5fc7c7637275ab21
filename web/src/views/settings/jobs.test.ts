import { describe, expect, it } from 'vitest';
import type { JobQueueItem } from '../../lib/types';
import { checkAvatar } from './avatar';
import { chipCount, countsOf, filterJobs, jobAttempts, jobDetail, jobTime, pageCount } from './jobs';

const job = (fields: Partial<JobQueueItem>): JobQueueItem => ({
  id: 'j',
  job_type: 'triage',
  payload: '{}',
  status: 'pending',
  attempts: 0,
  max_attempts: 3,
  last_error: null,
  created_at: '2026-01-01T10:00:00Z',
  ...fields,
});

describe('job rows', () => {
  it.each([
    ['a failed job tells its error, cut to 50', { status: 'failed', last_error: 'e'.repeat(60) }, 'e'.repeat(50)],
    ['a failed job without error shows its payload id', { status: 'failed', payload: '{"record_id":"abcdefghijkl"}' }, 'abcdefgh...'],
    ['the raw item when there is no record', { payload: '{"raw_item_id":"raw-123456789"}' }, 'raw-1234...'],
    ['the record before the raw item', { payload: '{"raw_item_id":"raw","record_id":"rec"}' }, 'rec...'],
    ['an empty payload', { payload: '{}' }, '...'],
    ['a payload that is no object', { payload: '[1,2]' }, '...'],
    ['a payload that is not JSON', { payload: 'x'.repeat(40) }, 'x'.repeat(30)],
    ['an error of a job that did not fail is not shown', { status: 'pending', last_error: 'old', payload: '{}' }, '...'],
  ])('%s', (_, fields, detail) => expect(jobDetail(job(fields as Partial<JobQueueItem>))).toBe(detail));

  it.each([
    [0, null],
    [1, null],
    [2, '2/3'],
  ])('%i attempts → %s', (attempts, shown) => expect(jobAttempts(job({ attempts }))).toBe(shown));

  // A list of jobs spans days: a time alone would put yesterday's failure
  // beside today's.
  const now = new Date(2026, 0, 15, 12, 0);
  it.each([
    ['made today', new Date(2026, 0, 15, 0, 5), false],
    ['made yesterday', new Date(2026, 0, 14, 23, 55), true],
    ['made a year ago today', new Date(2025, 0, 15, 9, 0), true],
  ])('%s: the date is shown %s', (_, made, dated) => {
    const shown = jobTime(made.toISOString(), now);
    expect(shown.includes(made.toLocaleDateString())).toBe(dated);
    expect(shown).toContain(made.toLocaleTimeString());
  });

  it('shows a time it cannot read as it is', () => expect(jobTime('soon', now)).toBe('soon'));
});

describe('counts, filters and pages', () => {
  const counts = countsOf([51, 10, 30, 11]);
  it('reads the counts by position', () => {
    expect(counts).toEqual({ total: 51, pending: 10, completed: 30, failed: 11 });
    expect([chipCount(counts, 'all'), chipCount(counts, 'pending'), chipCount(counts, 'completed')]).toEqual([51, 21, 30]);
  });

  it.each([
    [0, 1],
    [50, 1],
    [51, 2],
    [100, 2],
    [101, 3],
  ])('%i jobs make %i pages', (total, pages) => expect(pageCount(total)).toBe(pages));

  it('filters the loaded page locally', () => {
    const jobs = ['pending', 'running', 'failed', 'completed', 'parked'].map((status) => job({ id: status, status }));
    const ids = (filter: 'all' | 'pending' | 'completed') => filterJobs(jobs, filter).map((j) => j.id);
    expect(ids('all')).toEqual(['pending', 'running', 'failed', 'completed', 'parked']);
    expect(ids('pending')).toEqual(['pending', 'running', 'failed']);
    expect(ids('completed')).toEqual(['completed']);
  });
});

describe('avatar files', () => {
  it.each([
    [500_000, 'image/png', 'ok'],
    [500_001, 'image/png', 'too-large'],
    [10, 'image/jpeg', 'ok'],
    [10, 'image/webp', 'ok'],
    [10, 'image/gif', 'wrong-type'],
    [10, 'image/svg+xml', 'wrong-type'],
    [600_000, 'image/gif', 'too-large'],
  ])('%i bytes of %s → %s', (size, type, check) => expect(checkAvatar({ size, type })).toBe(check));
});
