// Hides memory types and relationship kinds on the canvas.
import { FileText, Lightbulb, ListTodo, MessageSquare, StickyNote, Target, Zap } from 'lucide-react';
import type { ReactElement } from 'react';
import { useBoardStore } from './board-store';
import { FILTER_EDGE_KINDS, relationColor } from './colors';
import { texts } from './texts';

const MEMORY_TYPE_FILTERS: { type: string; label: string; icon: ReactElement }[] = [
  { type: 'decision', label: 'Decisions', icon: <Target className="h-3.5 w-3.5 text-blue-500" /> },
  { type: 'insight', label: 'Insights', icon: <Lightbulb className="h-3.5 w-3.5 text-amber-500" /> },
  { type: 'meeting', label: 'Meetings', icon: <MessageSquare className="h-3.5 w-3.5 text-emerald-500" /> },
  { type: 'idea', label: 'Ideas', icon: <Zap className="h-3.5 w-3.5 text-violet-500" /> },
  { type: 'context', label: 'Context', icon: <FileText className="h-3.5 w-3.5 text-cyan-500" /> },
  { type: 'tasklike', label: 'Tasks', icon: <ListTodo className="h-3.5 w-3.5 text-rose-500" /> },
  { type: 'note', label: 'Notes', icon: <StickyNote className="h-3.5 w-3.5 text-slate-400" /> },
];

function Toggle({ hidden, onClick, children }: { hidden: boolean; onClick: () => void; children: ReactElement[] }) {
  return (
    <button
      type="button"
      aria-pressed={!hidden}
      onClick={onClick}
      className={`flex w-full items-center gap-2 rounded px-2 py-1 text-left text-xs hover:bg-muted ${hidden ? 'line-through opacity-40' : ''}`}
    >
      {children}
    </button>
  );
}

export function FiltersPanel() {
  const { typeFilters, edgeFilters, toggleTypeFilter, toggleEdgeFilter } = useBoardStore();
  return (
    <div data-testid="filters-panel" className="board-panel pointer-events-auto max-h-full w-52 max-w-full overflow-y-auto rounded-lg border bg-background p-2 text-foreground shadow-lg">
      <p className="px-2 pb-1 text-[11px] font-semibold uppercase text-muted-foreground">{texts.memoryTypes}</p>
      {MEMORY_TYPE_FILTERS.map(({ type, label, icon }) => (
        <Toggle key={type} hidden={typeFilters[type] === true} onClick={() => toggleTypeFilter(type)}>
          {icon}
          <span>{label}</span>
        </Toggle>
      ))}
      <p className="px-2 pb-1 pt-2 text-[11px] font-semibold uppercase text-muted-foreground">{texts.edgeTypes}</p>
      {FILTER_EDGE_KINDS.map(({ kind, label }) => (
        <Toggle key={kind} hidden={edgeFilters[kind] === true} onClick={() => toggleEdgeFilter(kind)}>
          <span className="h-0.5 w-4" style={{ background: relationColor(kind) }} />
          <span>{label}</span>
        </Toggle>
      ))}
    </div>
  );
}
