// Raw captures before and after triage: queue triage, ignore, restore.
import { Ban, CircleCheck, Clock, Inbox, Loader2, Sparkles } from 'lucide-react';
import { useCallback, useState } from 'react';
import { LoadError } from '../../components/LoadError';
import { ListSpinner } from '../../components/Spinner';
import * as api from '../../lib/api';
import type { RawItem, RawItemCounts } from '../../lib/types';
import { useLoad } from '../../lib/use-load';
import { tabs } from '../../lib/keyboard';
import { sourceName } from '../../lib/capture-sources';
import { texts } from './texts';

type Tab = 'all' | 'pending' | 'triaged';
const tabValues: readonly Tab[] = ['all', 'pending', 'triaged'];
const noCounts: RawItemCounts = { total: 0, pending: 0, triaged: 0, ignored: 0 };

const statusStyles: Readonly<Record<string, { icon: typeof Clock; icon_colour: string; badge: string }>> = {
  pending: { icon: Clock, icon_colour: 'text-amber-500', badge: 'bg-amber-500/10 text-amber-700 dark:text-amber-400' },
  triaged: { icon: CircleCheck, icon_colour: 'text-emerald-500', badge: 'bg-emerald-500/10 text-emerald-700 dark:text-emerald-400' },
  ignored: { icon: Ban, icon_colour: 'text-gray-400', badge: 'bg-gray-500/10 text-gray-600 dark:text-gray-400' },
};

export function statusLabel(status: string): string {
  return status === '' ? '' : status.charAt(0).toUpperCase() + status.slice(1);
}

function tabCount(counts: RawItemCounts, tab: Tab): number {
  return tab === 'all' ? counts.total : counts[tab];
}

interface ItemRowProps {
  item: RawItem;
  triaging: boolean;
  onTriage: () => void;
  onStatus: (status: 'ignored' | 'pending') => void;
}

function ItemRow({ item, triaging, onTriage, onStatus }: ItemRowProps) {
  const style = Object.hasOwn(statusStyles, item.status) ? statusStyles[item.status] : undefined;
  const Icon = style?.icon;
  const date = new Date(item.created_at);
  const source = sourceName(item.source_type);
  const button = 'flex items-center gap-1 rounded-md border px-2.5 py-1 text-xs hover:bg-muted disabled:opacity-50';
  return (
    <div data-testid="inbox-row" className="flex min-w-0 items-start gap-3 rounded-xl border bg-card p-3">
      <span className="mt-0.5 w-4 shrink-0">{Icon !== undefined && <Icon data-testid="status-icon" className={`h-4 w-4 ${style?.icon_colour ?? ''}`} />}</span>
      <div className="min-w-0 flex-1">
        <p className="line-clamp-3 whitespace-pre-wrap break-words text-sm">{item.content}</p>
        <div className="mt-1.5 flex flex-wrap items-center gap-2 text-xs text-muted-foreground">
          <span data-testid="status-badge" className={`rounded-full px-2 py-0.5 ${style?.badge ?? 'border'}`}>{statusLabel(item.status)}</span>
          <span>{Number.isNaN(date.getTime()) ? '' : date.toLocaleDateString()}</span>
          {source !== undefined && <span className="truncate">{texts.via(source)}</span>}
        </div>
      </div>
      <div className="flex shrink-0 gap-1.5">
        {item.status === 'pending' && (
          <>
            <button type="button" disabled={triaging} className={button} onClick={onTriage}>
              {triaging ? <Loader2 className="h-3.5 w-3.5 animate-spin" /> : <Sparkles className="h-3.5 w-3.5" />}
              {texts.triage}
            </button>
            <button type="button" className={button} onClick={() => onStatus('ignored')}>
              {texts.ignore}
            </button>
          </>
        )}
        {item.status === 'ignored' && (
          <button type="button" className={button} onClick={() => onStatus('pending')}>
            {texts.restore}
          </button>
        )}
      </div>
    </div>
  );
}

export default function InboxPage() {
  const [tab, setTab] = useState<Tab>('all');
  const loadItems = useCallback(() => api.getRawItems(100, tab === 'all' ? null : tab), [tab]);
  const items = useLoad(loadItems, [] as RawItem[]);
  const counts = useLoad(api.getRawItemsCount, noCounts);
  const [triagingAll, setTriagingAll] = useState(false);
  const [triaging, setTriaging] = useState<ReadonlySet<string>>(new Set());

  // After an action: the list, then the counts.
  const reloadAfter = async (action: Promise<unknown>) => {
    try {
      await action;
    } catch {
      return;
    }
    await items.reload();
    await counts.reload();
  };
  const chooseTab = (next: Tab) => {
    setTab(next);
    void counts.reload();
  };

  const triageOne = async (item: RawItem) => {
    setTriaging((previous) => new Set(previous).add(item.id));
    await reloadAfter(api.runTriageOnItem(item.id));
    setTriaging((previous) => {
      const next = new Set(previous);
      next.delete(item.id);
      return next;
    });
  };
  const triageAll = async () => {
    setTriagingAll(true);
    await reloadAfter(api.runTriageAllPending());
    setTriagingAll(false);
  };

  const pending = counts.value.pending;
  const statusTabs = tabs('inbox', tabValues, tab, chooseTab);
  return (
    <div className="mx-auto flex max-w-4xl flex-col gap-4 p-6">
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div className="flex items-center gap-3">
          <Inbox className="h-6 w-6 text-primary" />
          <div>
            <h1 className="text-2xl font-semibold">{texts.inbox}</h1>
            <p className="text-sm text-muted-foreground">{texts.subtitle}</p>
          </div>
        </div>
        {pending > 0 && (
          <button type="button" disabled={triagingAll} className="flex items-center gap-1.5 rounded-md bg-primary px-3 py-2 text-sm font-medium text-primary-foreground disabled:opacity-60" onClick={() => void triageAll()}>
            {triagingAll ? <Loader2 className="h-4 w-4 animate-spin" /> : <Sparkles className="h-4 w-4" />}
            {triagingAll ? texts.triaging : texts.triageAll(pending)}
          </button>
        )}
      </div>
      <div {...statusTabs.list} className="flex gap-1 border-b">
        {tabValues.map((each) => {
          const count = tabCount(counts.value, each);
          return (
            <button key={each} type="button" {...statusTabs.tab(each)} className={`-mb-px flex items-center gap-1.5 border-b-2 px-3 py-2 text-sm ${tab === each ? 'border-primary font-medium' : 'border-transparent text-muted-foreground'}`}>
              {texts.tabs[each]}
              {count > 0 && <span className="rounded-full bg-muted px-1.5 text-xs">{count}</span>}
            </button>
          );
        })}
      </div>
      <div {...statusTabs.panel}>
      {/* After a failure the list kept may be another tab's: only the failure is shown. */}
      {items.failed ? (
        <LoadError message={texts.loadFailed} onRetry={() => void items.reload()} />
      ) : items.loading ? (
        <ListSpinner />
      ) : items.value.length === 0 ? (
        <div className="flex flex-col items-center gap-1 py-16 text-center">
          <p className="font-medium">{texts.noItems}</p>
          <p className="text-sm text-muted-foreground">{texts.hint()}</p>
        </div>
      ) : (
        <div className="flex flex-col gap-2">
          {items.value.map((item) => (
            <ItemRow key={item.id} item={item} triaging={triaging.has(item.id)} onTriage={() => void triageOne(item)} onStatus={(status) => void reloadAfter(api.updateRawItemStatus(item.id, status))} />
          ))}
        </div>
      )}
      </div>
    </div>
  );
}
