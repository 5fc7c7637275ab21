// Keyword search as the user types (one search per 250 ms pause), with the
// newest records while the field is empty.
import { Clock, Loader2, Search, Sparkles, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { focusKey } from '../../lib/focus-return';
import * as api from '../../lib/api';
import { useLatestRequest } from '../../lib/latest';
import { format_relative_time, parse_tags } from '../../lib/records';
import type { MemoryRecord } from '../../lib/types';
import { useLoad } from '../../lib/use-load';
import { searchTypeStyle } from './search-styles';
import { texts } from './texts';

const pauseMs = 250;
const loadRecent = () => api.getRecords({ limit: 10, offset: 0, type_filter: null });

function ResultRow({ record, onOpen }: { record: MemoryRecord; onOpen: () => void }) {
  const style = searchTypeStyle(record.type);
  const Icon = style.icon;
  const tags = parse_tags(record.tags);
  return (
    <button type="button" data-testid="search-row" {...focusKey(record.id)} className="flex w-full min-w-0 items-start gap-3 rounded-lg px-3 py-2.5 text-left hover:bg-muted/60" onClick={onOpen}>
      <span className={`flex h-8 w-8 shrink-0 items-center justify-center rounded-lg ${style.tile}`}>
        <Icon className="h-4 w-4" />
      </span>
      <span className="min-w-0 flex-1">
        <span className="flex items-baseline gap-2">
          <span className="min-w-0 flex-1 truncate text-sm font-medium">{record.title}</span>
          <span className="shrink-0 text-xs text-muted-foreground">{format_relative_time(record.created_at, 'search')}</span>
        </span>
        {record.summary && <span className="block truncate text-xs text-muted-foreground">{record.summary}</span>}
        {tags.length > 0 && (
          <span className="mt-1 flex min-w-0 flex-wrap gap-1">
            {tags.slice(0, 4).map((tag, index) => (
              <span key={index} className="max-w-40 truncate rounded-full bg-muted px-2 py-0.5 text-[11px] text-muted-foreground">{tag}</span>
            ))}
            {tags.length > 4 && <span className="text-[11px] text-muted-foreground">{texts.moreTags(tags.length - 4)}</span>}
          </span>
        )}
      </span>
    </button>
  );
}

// The results keep the query they answer: while the next search waits for
// its pause, the header still names what the list shows.
interface Results {
  query: string;
  records: MemoryRecord[];
}

const noResults: Results = { query: '', records: [] };

function useSearch(query: string) {
  const [results, setResults] = useState<Results>(noResults);
  const [searching, setSearching] = useState(false);
  const [error, setError] = useState('');
  const latest = useLatestRequest();

  useEffect(() => {
    const trimmed = query.trim();
    // Any change of the text makes an answer still in flight stale, also
    // during the pause before the next search starts.
    const isLatest = latest.begin();
    const timer = setTimeout(() => {
      setError('');
      if (trimmed === '') {
        setResults(noResults);
        setSearching(false);
        return;
      }
      setSearching(true);
      api.searchRecords(trimmed).then(
        (answer) => {
          if (!isLatest()) return;
          setResults({ query, records: answer });
          setSearching(false);
        },
        (failure: unknown) => {
          if (!isLatest()) return;
          console.error(texts.logFailed, failure);
          setError(failure instanceof Error ? failure.message : String(failure));
          setResults({ query, records: [] });
          setSearching(false);
        },
      );
    }, pauseMs);
    return () => clearTimeout(timer);
  }, [query, latest]);
  return { results, searching, error };
}

export default function SearchPage() {
  const navigate = useNavigate();
  const [query, setQuery] = useState('');
  const recent = useLoad(loadRecent, [] as MemoryRecord[]).value;
  const { results, searching, error } = useSearch(query);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.focus(), []);

  const trimmed = query.trim();
  const shown = trimmed === '' ? recent : results.records;
  const open = (record: MemoryRecord) => void navigate(`/memories/${record.id}`);

  return (
    <div className="mx-auto flex max-w-3xl flex-col">
      <div className="sticky top-0 z-10 bg-background/95 px-6 pb-3 pt-6 backdrop-blur">
        <div className="relative">
          <Search className="absolute left-3 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" />
          <input ref={field} aria-label={texts.label} value={query} placeholder={texts.placeholder} className="w-full rounded-lg border bg-card py-2.5 pl-9 pr-16 text-sm outline-none focus:ring-2 focus:ring-ring" onChange={(event) => setQuery(event.target.value)} />
          <div className="absolute right-2 top-1/2 flex -translate-y-1/2 items-center gap-1">
            {searching && <Loader2 aria-label="Searching" className="h-4 w-4 animate-spin text-muted-foreground" />}
            {query !== '' && (
              <button type="button" aria-label={texts.clear} className="rounded p-1 text-muted-foreground hover:bg-muted" onClick={() => setQuery('')}>
                <X className="h-4 w-4" />
              </button>
            )}
          </div>
        </div>
      </div>
      <div className="flex flex-col gap-3 px-6 pb-6">
        {error !== '' && (
          <div role="alert" className="break-words rounded-lg border border-red-500/30 bg-red-500/10 px-3 py-2 text-sm text-red-600 dark:text-red-400">
            {texts.failed}
            {error}
          </div>
        )}
        {shown.length > 0 && (
          <div data-testid="search-header" className="flex min-w-0 items-center gap-2 text-xs font-medium text-muted-foreground">
            {trimmed === '' ? <Clock className="h-3.5 w-3.5 shrink-0" /> : <Sparkles className="h-3.5 w-3.5 shrink-0" />}
            <span className="truncate">{trimmed === '' ? texts.recent : texts.resultsHeader(results.records.length, results.query)}</span>
          </div>
        )}
        {shown.length > 0 ? (
          <div className="flex flex-col">
            {shown.map((record) => (
              <ResultRow key={record.id} record={record} onOpen={() => open(record)} />
            ))}
          </div>
        ) : (
          !searching && (
            <div className="flex flex-col items-center gap-1 py-16 text-center">
              {trimmed === '' ? (
                <p className="text-sm text-muted-foreground">{texts.startTyping}</p>
              ) : (
                <>
                  <p className="break-all font-medium">{texts.noResults(query)}</p>
                  <p className="text-sm text-muted-foreground">{texts.tryDifferent}</p>
                </>
              )}
            </div>
          )
        )}
      </div>
    </div>
  );
}
