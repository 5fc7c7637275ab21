// The recorded transcripts, each shareable as a link made once and kept
// while the page is shown.
import { Mic } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { FilterField } from '../../components/FilterField';
import { LoadError } from '../../components/LoadError';
import { ListSpinner } from '../../components/Spinner';
import { copyText } from '../../ipc';
import * as api from '../../lib/api';
import { transcriptSharePayload } from '../../lib/share';
import type { MemoryRecord } from '../../lib/types';
import { useRecordList } from '../../lib/use-record-list';
import { TranscriptCard, type ShareState } from './TranscriptCard';
import { texts } from './texts';

const sharedShown = 2_000;

function useShares() {
  const [states, setStates] = useState<Record<string, ShareState>>({});
  const [links, setLinks] = useState<Record<string, string>>({});
  const [openId, setOpenId] = useState<string | null>(null);
  const mounted = useRef(true);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const pending = timers.current;
    mounted.current = true;
    return () => {
      mounted.current = false;
      for (const timer of pending) clearTimeout(timer);
    };
  }, []);

  const setState = (id: string, state: ShareState) => setStates((previous) => ({ ...previous, [id]: state }));

  const share = async (record: MemoryRecord) => {
    const known = links[record.id];
    if (known !== undefined) {
      setOpenId(openId === record.id ? null : record.id);
      return;
    }
    setState(record.id, 'sharing');
    try {
      const { shareUrl } = await api.createShareLink(transcriptSharePayload(record));
      if (!mounted.current) return;
      setLinks((previous) => ({ ...previous, [record.id]: shareUrl }));
      setState(record.id, 'shared');
      setOpenId(record.id);
      await copyText(shareUrl).catch(() => undefined);
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        setState(record.id, 'idle');
      }, sharedShown);
      timers.current.add(timer);
    } catch {
      if (mounted.current) setState(record.id, 'idle');
    }
  };
  return { states, links, openId, setOpenId, share };
}

export default function MeetingsPage() {
  const navigate = useNavigate();
  const loadTranscripts = useCallback(() => api.getRecords({ limit: 100, offset: 0, type_filter: 'transcript' }), []);
  const { shown, loading, failed, reload, textFilter, setTextFilter, remove } = useRecordList(loadTranscripts, texts.confirmDelete);
  const shares = useShares();

  return (
    <div className="mx-auto flex max-w-4xl flex-col gap-4 p-6">
      <div className="flex items-center gap-3">
        <span className="flex h-10 w-10 items-center justify-center rounded-xl bg-pink-500 text-white">
          <Mic className="h-5 w-5" />
        </span>
        <div>
          <h1 className="text-2xl font-semibold">{texts.transcripts}</h1>
          {/* Counted once known: "0 transcripts" while they load or after a failure would be untrue. */}
          <p data-testid="transcripts-count" className="min-h-5 text-sm text-muted-foreground">
            {!loading && !failed && texts.count(shown.length)}
          </p>
        </div>
      </div>
      <FilterField value={textFilter} label={texts.searchLabel} placeholder={texts.searchPlaceholder} onChange={setTextFilter} />
      {failed && <LoadError message={texts.loadFailed} onRetry={() => void reload()} />}
      {loading ? (
        <ListSpinner />
      ) : failed && shown.length === 0 ? null : shown.length === 0 ? (
        <div className="flex flex-col items-center gap-2 py-16 text-center">
          <p className="font-medium">{texts.noTranscripts}</p>
          <p className="text-sm text-muted-foreground">{texts.hint()}</p>
        </div>
      ) : (
        <div className="flex flex-col gap-3">
          {shown.map((record) => (
            <TranscriptCard
              key={record.id}
              record={record}
              shareState={shares.states[record.id] ?? 'idle'}
              link={shares.links[record.id] ?? null}
              panelOpen={shares.openId === record.id}
              onOpen={() => void navigate(`/memories/${record.id}`)}
              onShare={() => void shares.share(record)}
              onClosePanel={() => shares.setOpenId(null)}
              onDelete={() => void remove(record)}
            />
          ))}
        </div>
      )}
    </div>
  );
}
