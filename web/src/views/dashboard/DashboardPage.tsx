// The memory store at a glance: a greeting, the last day's briefing,
// totals, types, activity, the newest records, tags and quick links.
import { ArrowRight, Calendar, ChevronDown, ChevronUp, Inbox, Moon, Send, Sparkles, Sun, Sunset } from 'lucide-react';
import { useState, type FormEvent, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { LoadError } from '../../components/LoadError';
import { CentredSpinner } from '../../components/Spinner';
import * as api from '../../lib/api';
import { focusKey } from '../../lib/focus-return';
import { useChatStore } from '../../lib/chat-store';
import { format_relative_time } from '../../lib/records';
import type { DashboardStats, MemoryRecord, TodayBriefing } from '../../lib/types';
import { useLoad } from '../../lib/use-load';
import { greetingForHour } from './activity';
import { ActivityChart, TypeChart } from './Charts';
import { BRIEFING_GROUPS, DASHBOARD_TYPES, QUICK_LINKS, STAT_CARDS, dashboardType, type BriefingGroupStyle } from './dashboard-styles';
import { texts } from './texts';

interface Overview {
  stats: DashboardStats;
  recent: MemoryRecord[];
  briefing: TodayBriefing;
}

// All three or none: a page half filled from different moments misleads.
async function loadOverview(): Promise<Overview | null> {
  const [stats, recent, briefing] = await Promise.all([
    api.getDashboardStats(),
    api.getRecords({ limit: 8, offset: 0, type_filter: null }),
    api.getTodayBriefing(),
  ]);
  return { stats, recent, briefing };
}

function Panel({ title, aside, children }: { title: ReactNode; aside?: ReactNode; children: ReactNode }) {
  return (
    <section className="min-w-0 rounded-xl border bg-card p-4">
      <div className="mb-3 flex items-center justify-between gap-2">
        <h2 className="truncate text-sm font-semibold">{title}</h2>
        {aside}
      </div>
      {children}
    </section>
  );
}

interface GreetingProps {
  overview: Overview | null;
  // The inbox's captures waiting for triage.
  toTriage: number;
  onOpen: (path: string) => void;
}

function Greeting({ overview, toTriage, onOpen }: GreetingProps) {
  const part = greetingForHour(new Date().getHours());
  const [Icon, greeting] =
    part === 'morning' ? [Sun, texts.goodMorning] : part === 'afternoon' ? [Sunset, texts.goodAfternoon] : [Moon, texts.goodEvening];
  const recent = overview?.briefing.total_recent ?? 0;
  const today = overview?.stats.records_today ?? 0;
  return (
    <div className="flex flex-wrap items-end justify-between gap-3">
      <div className="min-w-0">
        <h1 className="flex items-center gap-2 text-2xl font-semibold">
          <Icon className="h-6 w-6 text-amber-500" />
          {greeting}
        </h1>
        <p data-testid="dashboard-subtitle" className="text-sm text-muted-foreground">
          {recent > 0 ? texts.capturedRecently(recent) : texts.overview}
        </p>
      </div>
      <div className="flex flex-wrap items-center gap-3">
        {overview !== null && today > 0 && (
          <p data-testid="dashboard-today" className="text-sm text-muted-foreground">
            <span className="font-semibold text-foreground">{today}</span>
            {texts.newToday}
            {texts.separator}
            <span className="font-semibold text-foreground">{overview.stats.records_this_week}</span>
            {texts.thisWeek}
          </p>
        )}
        {/* The inbox's own count, whatever the store holds of the last day. */}
        {toTriage > 0 && (
          <button
            type="button"
            className="flex items-center gap-1 rounded-full bg-amber-500/10 px-2.5 py-1 text-xs font-medium text-amber-800 dark:text-amber-300"
            onClick={() => onOpen('/inbox')}
          >
            <Inbox className="h-3.5 w-3.5" />
            {texts.toTriage(toTriage)}
          </button>
        )}
      </div>
    </div>
  );
}

function RecordLine({ record, onOpen, lines }: { record: MemoryRecord; onOpen: () => void; lines: 'line-clamp-2' | 'truncate' }) {
  return (
    <button type="button" className="flex w-full min-w-0 items-start gap-3 rounded-lg px-2 py-2 text-left hover:bg-muted/60" onClick={onOpen}>
      <span className="min-w-0 flex-1">
        <span className="block truncate text-sm font-medium">{record.title}</span>
        {record.summary && <span className={`block break-words text-xs text-muted-foreground ${lines}`}>{record.summary}</span>}
      </span>
      <span className="shrink-0 text-xs text-muted-foreground">{format_relative_time(record.created_at, 'short')}</span>
    </button>
  );
}

function BriefingGroup({ group, records, onOpen }: { group: BriefingGroupStyle; records: MemoryRecord[]; onOpen: (id: string) => void }) {
  const [open, setOpen] = useState(group.startsOpen);
  const Icon = group.icon;
  return (
    <div data-testid="briefing-group" className="rounded-lg border">
      <button type="button" aria-expanded={open} className="flex w-full items-center gap-2 px-3 py-2 text-left" onClick={() => setOpen(!open)}>
        <span className={`flex h-6 w-6 items-center justify-center rounded-md ${group.tile}`}>
          <Icon className="h-3.5 w-3.5" />
        </span>
        <span className="flex-1 text-sm font-medium">{group.title}</span>
        <span className="text-xs text-muted-foreground">{records.length}</span>
        {open ? <ChevronUp className="h-4 w-4" /> : <ChevronDown className="h-4 w-4" />}
      </button>
      {open && (
        <div className="border-t px-1 py-1">
          {records.map((record) => (
            <RecordLine key={record.id} record={record} lines="line-clamp-2" onOpen={() => onOpen(record.id)} />
          ))}
        </div>
      )}
    </div>
  );
}

function Briefing({ briefing, onOpen }: { briefing: TodayBriefing; onOpen: (path: string) => void }) {
  return (
    <section data-testid="briefing" className="rounded-xl border bg-card p-4">
      <div className="mb-3 flex items-center gap-2">
        <Calendar className="h-4 w-4 text-primary" />
        <h2 className="text-sm font-semibold">{texts.startToday}</h2>
        <span className="text-xs text-muted-foreground">{texts.last24Hours}</span>
      </div>
      <div className="flex flex-col gap-2">
        {BRIEFING_GROUPS.filter((group) => briefing[group.key].length > 0).map((group) => (
          <BriefingGroup key={group.key} group={group} records={briefing[group.key]} onOpen={(id) => onOpen(`/memories/${id}`)} />
        ))}
      </div>
    </section>
  );
}

function AskBox({ onAsk }: { onAsk: (question: string) => void }) {
  const [text, setText] = useState('');
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (text.trim() !== '') onAsk(text.trim());
  };
  return (
    <div className="flex flex-col gap-2">
      <form className="flex items-center gap-2 rounded-xl border bg-card px-3 py-2 focus-within:ring-2 focus-within:ring-ring" onSubmit={submit}>
        <Sparkles className="h-4 w-4 shrink-0 text-primary" />
        <input aria-label={texts.askLabel} value={text} placeholder={texts.askPlaceholder} className="min-w-0 flex-1 bg-transparent text-sm outline-none" onChange={(event) => setText(event.target.value)} />
        <button type="submit" aria-label={texts.ask} disabled={text.trim() === ''} className="rounded-md bg-primary p-1.5 text-primary-foreground disabled:opacity-40">
          <Send className="h-4 w-4" />
        </button>
      </form>
      <div className="flex flex-wrap gap-2">
        {texts.suggestions.map((suggestion) => (
          <button key={suggestion} type="button" className="rounded-full border bg-card px-3 py-1 text-xs text-muted-foreground hover:bg-muted" onClick={() => onAsk(suggestion)}>
            {suggestion}
          </button>
        ))}
      </div>
    </div>
  );
}

function StatCards({ stats, onOpen }: { stats: DashboardStats; onOpen: (path: string) => void }) {
  return (
    <div className="grid grid-cols-2 gap-3 sm:grid-cols-3 lg:grid-cols-5">
      {STAT_CARDS.map((card) => {
        const Icon = card.icon;
        return (
          <button key={card.label} type="button" data-testid="stat-card" className={`flex min-w-0 flex-col items-start gap-1 rounded-xl bg-gradient-to-br p-3 text-left text-white ${card.gradient}`} onClick={() => onOpen(card.route)}>
            <Icon className="h-4 w-4 opacity-90" />
            <span className="text-2xl font-semibold">{card.value(stats)}</span>
            <span className="truncate text-xs">{card.label}</span>
          </button>
        );
      })}
    </div>
  );
}

// Eight in a row only where the page is wide enough for each tile to show
// "TRANSCRIPTS" whole (56rem), four otherwise.
function TypeTiles({ counts }: { counts: DashboardStats['type_counts'] }) {
  return (
    <div className="@container">
      <div className="grid grid-cols-4 gap-2 @4xl:grid-cols-8">
        {DASHBOARD_TYPES.map((entry) => {
          const count = counts.find(({ record_type }) => record_type === entry.type)?.count ?? 0;
          const Icon = entry.icon;
          return (
            <div key={entry.type} data-testid="type-tile" className={`flex min-w-0 flex-col items-center gap-1 rounded-xl border bg-card p-2 ${count === 0 ? 'opacity-40' : ''}`}>
              <span className={`flex h-7 w-7 items-center justify-center rounded-lg ${entry.tile}`}>
                <Icon className="h-4 w-4" />
              </span>
              <span className="text-lg font-semibold">{count}</span>
              <span className="w-full truncate text-center text-[10px] font-medium uppercase tracking-wide text-muted-foreground">{entry.label}</span>
            </div>
          );
        })}
      </div>
    </div>
  );
}

function RecentMemories({ records, onOpen }: { records: MemoryRecord[]; onOpen: (path: string) => void }) {
  return (
    <Panel
      title={texts.recentMemories}
      aside={
        <button type="button" className="flex items-center text-xs text-primary" onClick={() => onOpen('/memories')}>
          {texts.viewAll}
          <ArrowRight className="h-3 w-3" />
        </button>
      }
    >
      {records.length === 0 ? (
        <div className="py-6 text-center">
          <p className="text-sm font-medium">{texts.noMemories}</p>
          <p className="text-xs text-muted-foreground">{texts.noMemoriesHint}</p>
        </div>
      ) : (
        <div className="flex flex-col">
          {records.map((record) => {
            const type = dashboardType(record.type);
            const Icon = type.icon;
            return (
              <button key={record.id} type="button" data-testid="recent-row" {...focusKey(record.id)} className="flex min-w-0 items-center gap-3 rounded-lg px-2 py-2 text-left hover:bg-muted/60" onClick={() => onOpen(`/memories/${record.id}`)}>
                <span className={`flex h-8 w-8 shrink-0 items-center justify-center rounded-lg ${type.tile}`}>
                  <Icon className="h-4 w-4" />
                </span>
                <span className="min-w-0 flex-1">
                  <span className="block truncate text-sm font-medium">{record.title}</span>
                  {record.summary && <span className="block truncate text-xs text-muted-foreground">{record.summary}</span>}
                </span>
                <span className={`hidden max-w-28 shrink-0 truncate rounded-full px-2 py-0.5 text-[11px] sm:block ${type.tile}`}>{type.one}</span>
                <span className="shrink-0 text-xs text-muted-foreground">{format_relative_time(record.created_at, 'short')}</span>
              </button>
            );
          })}
        </div>
      )}
    </Panel>
  );
}

export default function DashboardPage() {
  const navigate = useNavigate();
  const { value: overview, loading, failed, reload } = useLoad(loadOverview, null);
  const inboxCounts = useLoad(api.getRawItemsCount, null);
  const open = (path: string) => void navigate(path);
  // Asked in a fresh thread, as "New chat" and then asking there would.
  const ask = (question: string) => {
    const chat = useChatStore.getState();
    chat.clearActiveThread();
    void chat.sendMessage(question);
    void navigate('/');
  };

  if (loading) return <CentredSpinner />;
  return (
    <div className="mx-auto flex max-w-6xl flex-col gap-5 p-6">
      <Greeting overview={overview} toTriage={inboxCounts.value?.pending ?? 0} onOpen={open} />
      {failed && overview === null ? (
        <>
          <LoadError message={texts.loadFailed} onRetry={() => void reload()} />
          <AskBox onAsk={ask} />
        </>
      ) : (
        <OverviewPanels overview={overview} onOpen={open} onAsk={ask} />
      )}
    </div>
  );
}

// Everything under the greeting, from the store's answers.
function OverviewPanels({ overview, onOpen, onAsk }: { overview: Overview | null; onOpen: (path: string) => void; onAsk: (question: string) => void }) {
  const open = onOpen;
  const stats = overview?.stats ?? null;
  const activeDays = stats?.daily_activity.some((day) => day.count > 0) ?? false;
  const typeCounts = stats?.type_counts ?? [];
  const tags = stats?.top_tags ?? [];
  return (
    <>
      {overview !== null && overview.briefing.total_recent > 0 && <Briefing briefing={overview.briefing} onOpen={open} />}
      <AskBox onAsk={onAsk} />
      {stats !== null && <StatCards stats={stats} onOpen={open} />}
      {typeCounts.length > 0 && <TypeTiles counts={typeCounts} />}
      <div className="grid grid-cols-1 gap-4 lg:grid-cols-3">
        <div className="min-w-0 lg:col-span-2">
          <Panel title={texts.activity} aside={<span className="text-xs text-muted-foreground">{texts.memoriesCreated}</span>}>
            {activeDays && stats !== null ? (
              <ActivityChart days={stats.daily_activity} />
            ) : (
              <div className="flex h-[200px] flex-col items-center justify-center gap-1">
                <p className="text-sm text-muted-foreground">{texts.noActivity}</p>
                <button type="button" className="text-sm text-primary" onClick={() => open('/memories')}>
                  {texts.createFirst}
                </button>
              </div>
            )}
          </Panel>
        </div>
        <Panel title={texts.memoryTypes}>
          {typeCounts.length > 0 ? <TypeChart counts={typeCounts} /> : <p className="py-12 text-center text-sm text-muted-foreground">{texts.noData}</p>}
        </Panel>
      </div>
      <div className="grid grid-cols-1 gap-4 lg:grid-cols-3">
        <div className="min-w-0 lg:col-span-2">
          <RecentMemories records={overview?.recent ?? []} onOpen={open} />
        </div>
        <div className="flex min-w-0 flex-col gap-4">
          <Panel title={texts.topTags}>
            {tags.length === 0 ? (
              <p className="text-xs text-muted-foreground">{texts.noTags}</p>
            ) : (
              <div className="flex flex-wrap gap-1.5">
                {tags.map(({ tag, count }, index) => (
                  <span key={index} data-testid="top-tag" className="flex max-w-full items-center gap-1 rounded-full bg-muted px-2 py-0.5 text-xs">
                    <span className="truncate">{tag}</span>
                    <span className="text-muted-foreground">{count}</span>
                  </span>
                ))}
              </div>
            )}
          </Panel>
          <Panel title={texts.quickLinks}>
            <div className="flex flex-col gap-1">
              {QUICK_LINKS.map((link) => (
                <button key={link.route} type="button" className="flex items-center justify-between rounded-lg px-2 py-1.5 text-sm hover:bg-muted" onClick={() => open(link.route)}>
                  {link.label}
                  <ArrowRight className="h-3.5 w-3.5 text-muted-foreground" />
                </button>
              ))}
            </div>
          </Panel>
        </div>
      </div>
    </>
  );
}
