import { CircleCheck, CircleX, Clock, Database, Link, Loader2, RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { LoadError } from '../../components/LoadError';
import * as api from '../../lib/api';
import { useLatestRequest } from '../../lib/latest';
import type { JobQueueItem } from '../../lib/types';
import { Card, outlinedButton } from './Card';
import {
  capitalised,
  chipCount,
  countsOf,
  filterJobs,
  jobAttempts,
  jobDetail,
  jobTime,
  JOBS_PAGE_SIZE,
  noCounts,
  pageCount,
  type Counts,
  type JobFilter,
} from './jobs';
import { texts } from './texts';

const filters: { value: JobFilter; label: string }[] = [
  { value: 'all', label: texts.all },
  { value: 'pending', label: texts.pending },
  { value: 'completed', label: texts.completed },
];

const statusBadges: Record<string, string> = {
  completed: 'bg-green-500/10 text-green-700 dark:text-green-400',
  failed: 'bg-red-500/10 text-red-700 dark:text-red-400',
  running: 'bg-blue-500/10 text-blue-700 dark:text-blue-400',
};

function StatusIcon({ status }: { status: string }) {
  if (status === 'completed') return <CircleCheck className="h-4 w-4 shrink-0 text-green-500" />;
  if (status === 'running') return <Loader2 className="h-4 w-4 shrink-0 animate-spin text-blue-500" />;
  if (status === 'failed') return <CircleX className="h-4 w-4 shrink-0 text-red-500" />;
  return <Clock className="h-4 w-4 shrink-0 text-amber-500" />;
}

function JobRow({ job }: { job: JobQueueItem }) {
  const attempts = jobAttempts(job);
  return (
    <li
      data-testid="job-row"
      className={`flex items-center gap-2 rounded-lg border px-3 py-2 text-xs ${job.status === 'failed' ? 'border-red-500/50' : 'border-border'}`}
    >
      <StatusIcon status={job.status} />
      <span className="rounded bg-muted px-1.5 py-0.5 font-medium">{capitalised(job.job_type)}</span>
      <span className="min-w-0 flex-1 truncate font-mono text-muted-foreground">{jobDetail(job)}</span>
      {attempts !== null && <span className="text-muted-foreground">{attempts}</span>}
      <span className={`rounded px-1.5 py-0.5 ${statusBadges[job.status] ?? 'bg-muted'}`}>{job.status}</span>
      <span className="text-muted-foreground">{jobTime(job.created_at)}</span>
    </li>
  );
}

// Jobs, counts, the page shown and its filter: they outlive a visit to
// another tab, and are loaded again on each return.
export interface JobsState {
  jobs: JobQueueItem[];
  counts: Counts;
  filter: JobFilter;
  page: number;
  // Whether the store has answered once: until then there are no counts to show.
  loaded: boolean;
}

export const initialJobsState: JobsState = { jobs: [], counts: noCounts, filter: 'all', page: 0, loaded: false };

interface AgentLogsTabProps {
  state: JobsState;
  onChange: (update: (state: JobsState) => JobsState) => void;
}

export function AgentLogsTab({ state, onChange }: AgentLogsTabProps) {
  const [loading, setLoading] = useState(true);
  const [failed, setFailed] = useState(false);
  const [running, setRunning] = useState<'relink' | 'rebuild' | null>(null);
  const latest = useLatestRequest();

  const load = useCallback(
    async (page: number) => {
      const isLatest = latest.begin();
      setLoading(true);
      try {
        const [jobs, counts] = await Promise.all([api.getRecentJobs(JOBS_PAGE_SIZE, page * JOBS_PAGE_SIZE), api.getJobCounts()]);
        if (!isLatest()) return;
        onChange((current) => ({ ...current, jobs, counts: countsOf(counts), page, loaded: true }));
        setFailed(false);
      } catch {
        // Said above the list and counts shown before, which stay.
        if (isLatest()) setFailed(true);
      } finally {
        if (isLatest()) setLoading(false);
      }
    },
    [latest, onChange],
  );

  // Selecting the tab loads the page it last showed; Prev and Next load theirs.
  const shownPage = useRef(state.page);
  useEffect(() => {
    void load(shownPage.current);
  }, [load]);

  const run = async (action: 'relink' | 'rebuild') => {
    setRunning(action);
    try {
      await (action === 'relink' ? api.runManualRelink() : api.runRebuildEmbeddings());
    } catch {
      // The list shows what happened.
    }
    setRunning(null);
    await load(state.page);
  };

  const shown = filterJobs(state.jobs, state.filter);
  const pages = pageCount(state.counts.total);
  return (
    <Card>
      <div className="flex items-center gap-2">
        <button type="button" disabled={running === 'relink'} onClick={() => void run('relink')} className={outlinedButton}>
          {running === 'relink' ? <Loader2 className="h-4 w-4 animate-spin" /> : <Link className="h-4 w-4" />}
          {texts.relinkAll}
        </button>
        <button type="button" disabled={running === 'rebuild'} onClick={() => void run('rebuild')} className={outlinedButton}>
          {running === 'rebuild' ? <Loader2 className="h-4 w-4 animate-spin" /> : <Database className="h-4 w-4" />}
          {texts.rebuildEmbeddings}
        </button>
        <span className="flex-1" />
        <button type="button" aria-label={texts.reload} onClick={() => void load(state.page)} className={outlinedButton}>
          <RefreshCw className={`h-4 w-4 ${loading ? 'animate-spin' : ''}`} />
        </button>
      </div>
      <div className="flex gap-2">
        {filters.map(({ value, label }) => {
          const selected = state.filter === value;
          const count = chipCount(state.counts, value);
          const amber = selected && value === 'pending' && count > 0;
          return (
            <button
              key={value}
              type="button"
              aria-pressed={selected}
              onClick={() => onChange((current) => ({ ...current, filter: value }))}
              className={`flex items-center gap-1.5 rounded-full px-3 py-1 text-xs font-medium ${selected ? 'bg-background shadow-sm ring-1 ring-border' : 'bg-muted text-muted-foreground'}`}
            >
              {label}
              <span className={amber ? 'text-amber-600 dark:text-amber-400' : ''} data-testid={`count-${value}`}>
                {state.loaded && count}
              </span>
            </button>
          );
        })}
      </div>
      {failed && <LoadError message={texts.loadFailed} onRetry={() => void load(state.page)} />}
      {!state.loaded && failed ? null : loading && state.jobs.length === 0 ? (
        <div className="flex justify-center py-6">
          <Loader2 className="h-5 w-5 animate-spin text-muted-foreground" />
        </div>
      ) : shown.length === 0 ? (
        <p className="py-6 text-center text-sm text-muted-foreground">
          {state.filter === 'all' ? texts.noJobsYet : texts.noJobs(state.filter)}
        </p>
      ) : (
        <ul className="flex flex-col gap-1.5">
          {shown.map((job) => (
            <JobRow key={job.id} job={job} />
          ))}
        </ul>
      )}
      {pages > 1 && (
        <div className="flex items-center justify-between text-xs text-muted-foreground">
          <span>{texts.pageOf(state.page + 1, pages, state.counts.total)}</span>
          <div className="flex gap-2">
            <button type="button" disabled={state.page === 0 || loading} onClick={() => void load(state.page - 1)} className={outlinedButton}>
              {texts.prev}
            </button>
            <button
              type="button"
              disabled={state.page >= pages - 1 || loading}
              onClick={() => void load(state.page + 1)}
              className={outlinedButton}
            >
              {texts.next}
            </button>
          </div>
        </div>
      )}
    </Card>
  );
}
