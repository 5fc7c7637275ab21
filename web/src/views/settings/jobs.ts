// The Agent Logs list: counts, local filters, paging and what a row says.
import type { JobCounts, JobQueueItem } from '../../lib/types';

export const JOBS_PAGE_SIZE = 50;

export type JobFilter = 'all' | 'pending' | 'completed';

export interface Counts {
  total: number;
  pending: number;
  completed: number;
  failed: number;
}

export const noCounts: Counts = { total: 0, pending: 0, completed: 0, failed: 0 };

// The back end answers the four counts by position.
export function countsOf([total, pending, completed, failed]: JobCounts): Counts {
  return { total, pending, completed, failed };
}

const shownBy: Record<JobFilter, (status: string) => boolean> = {
  all: () => true,
  pending: (status) => status === 'pending' || status === 'running' || status === 'failed',
  completed: (status) => status === 'completed',
};

export function filterJobs(jobs: readonly JobQueueItem[], filter: JobFilter): JobQueueItem[] {
  return jobs.filter((job) => shownBy[filter](job.status));
}

export function chipCount(counts: Counts, filter: JobFilter): number {
  if (filter === 'all') return counts.total;
  return filter === 'pending' ? counts.pending + counts.failed : counts.completed;
}

export function pageCount(total: number): number {
  return Math.max(1, Math.ceil(total / JOBS_PAGE_SIZE));
}

function firstPoints(text: string, count: number): string {
  return Array.from(text).slice(0, count).join('');
}

function payloadId(payload: unknown): string {
  if (typeof payload !== 'object' || payload === null) return '';
  const { record_id: recordId, raw_item_id: rawItemId } = payload as Record<string, unknown>;
  if (typeof recordId === 'string') return recordId;
  return typeof rawItemId === 'string' ? rawItemId : '';
}

// A failed job tells its error; any other the item it works on.
export function jobDetail(job: JobQueueItem): string {
  if (job.status === 'failed' && job.last_error) return firstPoints(job.last_error, 50);
  let payload: unknown;
  try {
    payload = JSON.parse(job.payload);
  } catch {
    return firstPoints(job.payload, 30);
  }
  return `${firstPoints(payloadId(payload), 8)}...`;
}

export function jobAttempts(job: JobQueueItem): string | null {
  return job.attempts > 1 ? `${job.attempts}/${job.max_attempts}` : null;
}

// When a job was made: the time alone today, the date and time before.
export function jobTime(createdAt: string, now: Date = new Date()): string {
  const made = new Date(createdAt);
  if (Number.isNaN(made.getTime())) return createdAt;
  const today = made.toDateString() === now.toDateString();
  return today ? made.toLocaleTimeString() : made.toLocaleString();
}

export function capitalised(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}
