// The memories column: the 50 newest records (again at each opening), a
// search on submit, and entries to drag or click onto the board.
import { GripVertical } from 'lucide-react';
import { useEffect, useState } from 'react';
import * as api from '../../lib/api';
import { focusRing, openable } from '../../lib/keyboard';
import { useLatestRequest } from '../../lib/latest';
import type { MemoryRecord } from '../../lib/types';
import { useBoardStore } from './board-store';
import { MEMORY_DRAG_TYPE } from './memory-drag';
import { SideColumn } from './PanelHeader';
import { texts } from './texts';

const NEWEST = { limit: 50, offset: 0, type_filter: null };

export function MemoriesPanel({ onAdd }: { onAdd: (record: MemoryRecord) => void }) {
  const toggleSidebar = useBoardStore((state) => state.toggleSidebar);
  const latest = useLatestRequest();
  const [query, setQuery] = useState('');
  const [records, setRecords] = useState<MemoryRecord[]>([]);
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    const current = latest.begin();
    api
      .getRecords(NEWEST)
      .then((answer) => current() && setRecords(answer))
      .catch(() => undefined)
      .finally(() => current() && setLoading(false));
  }, [latest]);

  const search = async () => {
    const trimmed = query.trim();
    const current = latest.begin();
    if (trimmed === '') {
      try {
        const answer = await api.getRecords(NEWEST);
        if (current()) setRecords(answer);
      } catch {
        // The list stays.
      }
      return;
    }
    setLoading(true);
    const answer = await api.searchRecords(trimmed).catch(() => []);
    if (!current()) return;
    setRecords(answer);
    setLoading(false);
  };

  return (
    <SideColumn title={texts.memories} onClose={toggleSidebar} testId="memories-panel" className="w-[280px]">
      <form
        className="border-b p-2"
        onSubmit={(event) => {
          event.preventDefault();
          void search();
        }}
      >
        <input
          value={query}
          onChange={(event) => setQuery(event.target.value)}
          aria-label={texts.searchMemoriesLabel}
          placeholder={texts.searchMemories}
          className="w-full rounded-md border bg-background px-2.5 py-1.5 text-sm outline-none focus:ring-2 focus:ring-ring/40"
        />
      </form>
      <div className="min-h-0 flex-1 overflow-y-auto p-2">
        {loading ? (
          <p className="p-3 text-center text-sm text-muted-foreground">{texts.loading}</p>
        ) : records.length === 0 ? (
          <p className="p-3 text-center text-sm text-muted-foreground">{texts.noMemoriesFound}</p>
        ) : (
          records.map((record) => (
            <div
              key={record.id}
              data-testid="memory-entry"
              draggable
              onDragStart={(event) => {
                event.dataTransfer.setData(MEMORY_DRAG_TYPE, JSON.stringify(record));
                event.dataTransfer.effectAllowed = 'copy';
              }}
              {...openable(() => onAdd(record), 'button')}
              className={`mb-1 flex cursor-grab items-start gap-1.5 rounded-md border p-2 hover:bg-muted ${focusRing}`}
            >
              <GripVertical className="mt-0.5 h-3.5 w-3.5 shrink-0 text-muted-foreground" />
              <div className="min-w-0">
                <span className="rounded bg-muted px-1.5 py-0.5 text-[10px] font-medium">{record.type}</span>
                <p className="truncate text-sm font-medium">{record.title}</p>
                <p className="truncate text-xs text-muted-foreground">{record.summary ?? ''}</p>
              </div>
            </div>
          ))
        )}
      </div>
      <p className="border-t p-2 text-center text-xs text-muted-foreground">{texts.dragOrClick}</p>
    </SideColumn>
  );
}
