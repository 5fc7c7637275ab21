// The sidebar's chat history: threads by how long ago they were last
// updated, counted in local calendar days from today's midnight.
import type { ChatThread } from '../../lib/types';
import { texts } from './texts';

export interface ThreadGroup {
  label: string;
  threads: ChatThread[];
}

function midnightDaysBefore(now: Date, days: number): number {
  const midnight = new Date(now.getFullYear(), now.getMonth(), now.getDate() - days);
  return midnight.getTime();
}

// Threads keep their order (newest first); empty groups are left out and
// threads older than thirty days are not listed.
export function groupThreadsByDate(threads: readonly ChatThread[], now: Date = new Date()): ThreadGroup[] {
  const bounds = [
    { label: texts.today, from: midnightDaysBefore(now, 0) },
    { label: texts.yesterday, from: midnightDaysBefore(now, 1) },
    { label: texts.previous7Days, from: midnightDaysBefore(now, 7) },
    { label: texts.previous30Days, from: midnightDaysBefore(now, 30) },
  ];
  const groups: ThreadGroup[] = bounds.map(({ label }) => ({ label, threads: [] }));
  for (const thread of threads) {
    const updated = Date.parse(thread.updated_at);
    if (Number.isNaN(updated)) continue;
    const index = bounds.findIndex(({ from }) => updated >= from);
    if (index >= 0) groups[index]?.threads.push(thread);
  }
  return groups.filter((group) => group.threads.length > 0);
}
