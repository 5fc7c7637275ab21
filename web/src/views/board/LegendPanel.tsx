// What the colours and lines on the board mean.
import { Brain, X } from 'lucide-react';
import { useBoardStore } from './board-store';
import { LEGEND_DRAWING, LEGEND_ELEMENTS, LEGEND_MEMORY_TYPES, LEGEND_RELATIONSHIPS, relationColor } from './colors';
import { texts } from './texts';

const heading = 'pb-1 pt-2 text-[11px] font-semibold uppercase text-muted-foreground';

export function LegendPanel() {
  const toggleLegend = useBoardStore((state) => state.toggleLegend);
  return (
    <div data-testid="legend-panel" className="board-panel pointer-events-auto ml-auto max-h-[min(400px,100%)] w-56 max-w-full overflow-y-auto rounded-lg border bg-background p-3 text-foreground shadow-lg">
      <div className="flex items-center justify-between">
        <p className="text-sm font-semibold">{texts.legend}</p>
        <button type="button" aria-label={texts.close} onClick={toggleLegend} className="rounded p-0.5 hover:bg-muted">
          <X className="h-4 w-4" />
        </button>
      </div>
      <p className={heading}>{texts.memoryTypes}</p>
      {LEGEND_MEMORY_TYPES.map(({ type, label, color }) => (
        <div key={type} className="flex items-center gap-2 py-0.5 text-xs">
          <span className="flex h-5 w-5 items-center justify-center rounded" style={{ background: `${color}18`, color }}>
            <Brain className="h-3 w-3" />
          </span>
          {label}
        </div>
      ))}
      <p className={heading}>{texts.relationshipTypes}</p>
      {LEGEND_RELATIONSHIPS.map(({ kind, label }) => (
        <div key={kind} className="flex items-center gap-2 py-0.5 text-xs">
          <svg width={20} height={4}>
            <line
              x1={0}
              y1={2}
              x2={20}
              y2={2}
              stroke={relationColor(kind)}
              strokeWidth={2}
              strokeDasharray={kind === 'contradicts' ? '4,2' : undefined}
            />
          </svg>
          {label}
        </div>
      ))}
      <p className={heading}>{texts.boardElements}</p>
      {LEGEND_ELEMENTS.map(({ label, color }) => (
        <div key={label} className="flex items-center gap-2 py-0.5 text-xs">
          <span className="h-3.5 w-3.5 rounded-sm" style={{ background: color, border: `1px solid ${color}cc` }} />
          {label}
        </div>
      ))}
      <div className="flex items-center gap-2 py-0.5 text-xs">
        <svg width={14} height={14}>
          <path d="M1 12 C 4 2, 9 2, 13 10" fill="none" stroke={LEGEND_DRAWING.color} strokeWidth={1.5} strokeLinecap="round" />
        </svg>
        {LEGEND_DRAWING.label}
      </div>
    </div>
  );
}
