// Attaches a memory record to a node (right click on the node).
import * as Dialog from '@radix-ui/react-dialog';
import { Brain, Loader2 } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import * as api from '../../lib/api';
import { useLatestRequest } from '../../lib/latest';
import type { MemoryRecord } from '../../lib/types';
import type { LinkedMemory } from './board-types';
import { texts } from './texts';

const NEWEST = { limit: 20, offset: 0, type_filter: null };

function LinkMemoryForm({ onPick }: { onPick: (memory: LinkedMemory) => void }) {
  const latest = useLatestRequest();
  const [query, setQuery] = useState('');
  const [records, setRecords] = useState<MemoryRecord[]>([]);
  const [loading, setLoading] = useState(true);

  // Answers of older requests are dropped: the field changes faster than
  // the store answers.
  const fetchList = useCallback(
    (text: string): Promise<MemoryRecord[] | null> => {
      const current = latest.begin();
      const trimmed = text.trim();
      return (trimmed === '' ? api.getRecords(NEWEST) : api.searchRecords(trimmed))
        .catch(() => [])
        .then((answer) => (current() ? answer : null));
    },
    [latest],
  );
  const show = (answer: MemoryRecord[] | null) => {
    if (answer === null) return;
    setRecords(answer);
    setLoading(false);
  };

  useEffect(() => {
    void fetchList('').then(show);
  }, [fetchList]);

  return (
    <>
      <input
        autoFocus
        value={query}
        onChange={(event) => {
          setQuery(event.target.value);
          setLoading(true);
          void fetchList(event.target.value).then(show);
        }}
        aria-label={texts.searchMemoriesLabel}
        placeholder={texts.searchMemories}
        className="mt-3 w-full rounded-md border bg-background px-3 py-1.5 text-sm outline-none focus:ring-2 focus:ring-ring/40"
      />
      <div className="mt-3 max-h-72 overflow-y-auto">
        {loading ? (
          <div className="flex justify-center p-4">
            <Loader2 aria-label="Loading" className="h-5 w-5 animate-spin text-muted-foreground" />
          </div>
        ) : records.length === 0 ? (
          <p className="p-4 text-center text-sm text-muted-foreground">{texts.noMemoriesFound}</p>
        ) : (
          records.map((record) => (
            <button
              key={record.id}
              type="button"
              onClick={() => onPick({ id: record.id, title: record.title, type: record.type })}
              className="mb-1 flex w-full items-center gap-2 rounded-md border p-2 text-left text-sm hover:bg-muted"
            >
              <Brain className="h-4 w-4 shrink-0 text-primary" />
              <span className="shrink-0 rounded bg-muted px-1.5 py-0.5 text-[10px] font-medium">{record.type}</span>
              <span className="truncate">{record.title}</span>
            </button>
          ))
        )}
      </div>
    </>
  );
}

// The form is mounted afresh at each opening, so closing clears it.
export function LinkMemoryDialog({ open, onPick, onClose }: { open: boolean; onPick: (memory: LinkedMemory) => void; onClose: () => void }) {
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/40" />
        <Dialog.Content className="fixed left-1/2 top-1/2 z-50 w-[440px] -translate-x-1/2 -translate-y-1/2 rounded-xl border bg-background p-5 text-foreground shadow-xl">
          <Dialog.Title className="text-base font-semibold">{texts.linkMemory}</Dialog.Title>
          <Dialog.Description className="mt-1 text-sm text-muted-foreground">{texts.linkMemoryExplain}</Dialog.Description>
          {open && <LinkMemoryForm onPick={onPick} />}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
