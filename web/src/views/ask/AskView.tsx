// Search of the memories, or one question to the assistant.
import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent } from 'react';
import { Brain, Search } from 'lucide-react';
import { askAi, searchRecords } from '../../lib/api';
import { closeWindow } from '../../ipc';
import { tabs, type TabProps } from '../../lib/keyboard';
import type { MemoryRecord } from '../../lib/types';
import { Spinner } from '../../components/Spinner';
import { AccentDot, PanelHeader, SmallPanel } from '../../components/SmallPanel';
import { texts, typeBadge } from './texts';

type Mode = 'search' | 'ask';
const modes: readonly Mode[] = ['search', 'ask'];

export default function AskView() {
  const [query, setQuery] = useState('');
  const [mode, setMode] = useState<Mode>('search');
  const [busy, setBusy] = useState(false);
  const [results, setResults] = useState<MemoryRecord[]>([]);
  const [answer, setAnswer] = useState('');
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);
  const close = () => void closeWindow().catch(() => undefined);

  async function submit(event: FormEvent) {
    event.preventDefault();
    const trimmed = query.trim();
    if (trimmed === '' || busy) return;
    setBusy(true);
    setResults([]);
    setAnswer('');
    try {
      if (mode === 'search') setResults(await searchRecords(trimmed));
      else setAnswer((await askAi(trimmed)).content);
    } catch (error) {
      console.error(error);
      setAnswer(texts.failed);
    }
    setBusy(false);
  }

  const modeTabs = tabs('ask', modes, mode, setMode);

  function onKeyDown(event: KeyboardEvent) {
    if (event.key === 'Escape') close();
  }

  return (
    <SmallPanel onKeyDown={onKeyDown}>
      <PanelHeader icon={<AccentDot />} title={texts.title} onClose={close} />
      <div {...modeTabs.list} className="flex gap-1 px-4 pt-3">
        <Tab label={texts.searchTab} active={mode === 'search'} props={modeTabs.tab('search')} />
        <Tab label={texts.askTab} active={mode === 'ask'} props={modeTabs.tab('ask')} />
      </div>
      <form onSubmit={(event) => void submit(event)} className="px-4 pt-3">
        <label className="flex items-center gap-2 rounded-lg border border-gray-200 bg-white px-3 py-2 focus-within:border-indigo-400">
          <Search className="h-4 w-4 text-gray-600" />
          <input
            ref={input}
            value={query}
            onChange={(event) => setQuery(event.target.value)}
            aria-label={mode === 'search' ? texts.searchLabel : texts.askLabel}
            placeholder={mode === 'search' ? texts.searchPlaceholder : texts.askPlaceholder}
            className="flex-1 bg-transparent text-sm outline-none placeholder:text-gray-500"
          />
        </label>
      </form>
      <div {...modeTabs.panel} className="min-h-0 flex-1 overflow-y-auto px-4 py-3">
        {busy ? (
          <div className="flex items-center gap-2 text-sm text-gray-600">
            <Spinner className="h-4 w-4" />
            {mode === 'search' ? texts.searching : texts.thinking}
          </div>
        ) : mode === 'search' ? (
          <SearchResults results={results} typed={query !== ''} />
        ) : (
          answer !== '' && <AnswerPanel answer={answer} />
        )}
      </div>
      <div className="shrink-0 border-t border-gray-100 px-4 py-2 text-xs text-gray-600">{texts.footer(mode)}</div>
    </SmallPanel>
  );
}

function Tab({ label, active, props }: { label: string; active: boolean; props: TabProps }) {
  return (
    <button
      type="button"
      {...props}
      className={`rounded-md px-3 py-1 text-xs font-medium ${active ? 'bg-[#4F46E5] text-white' : 'text-gray-600 hover:bg-gray-100'}`}
    >
      {label}
    </button>
  );
}

function SearchResults({ results, typed }: { results: MemoryRecord[]; typed: boolean }) {
  if (results.length === 0) return typed ? <p className="text-sm text-gray-600">{texts.noResults}</p> : null;
  return (
    <ul className="flex flex-col gap-2">
      {results.map((record) => (
        <li key={record.id} className="rounded-lg border border-gray-100 bg-white p-3">
          <span className={`rounded px-1.5 py-0.5 text-[10px] font-semibold uppercase ${typeBadge(record.type)}`}>
            {record.type}
          </span>
          <p className="mt-1 truncate text-sm font-medium">{record.title}</p>
          {record.summary !== null && <p className="line-clamp-2 text-xs text-gray-600">{record.summary}</p>}
        </li>
      ))}
    </ul>
  );
}

function AnswerPanel({ answer }: { answer: string }) {
  return (
    <div className="rounded-lg border border-indigo-100 bg-indigo-50/50 p-3">
      <div className="mb-1 flex items-center gap-1.5 text-xs font-semibold text-indigo-700">
        <Brain className="h-3.5 w-3.5" />
        {texts.answerHeading}
      </div>
      <p className="whitespace-pre-wrap text-sm">{answer}</p>
    </div>
  );
}
