// The type chips and the graph's counter, as loaded.
import { RECORD_TYPES } from '../../lib/records';
import type { GraphData } from '../../lib/types';
import { memoryNodeColor } from './colors';
import { texts } from './texts';

export function TypeChips({ graph, chosen, choose }: { graph: GraphData; chosen: string | null; choose: (type: string | null) => void }) {
  const counts = new Map<string, number>();
  for (const node of graph.nodes) counts.set(node.record_type, (counts.get(node.record_type) ?? 0) + 1);
  const chip = 'rounded-full border px-2.5 py-1 text-xs font-medium shadow-sm';
  return (
    <div data-testid="type-chips" className="pointer-events-auto flex flex-wrap gap-1.5">
      <button
        type="button"
        onClick={() => choose(null)}
        className={`${chip} ${chosen === null ? 'bg-foreground text-background' : 'bg-background text-foreground'}`}
      >
        {texts.allChip(graph.nodes.length)}
      </button>
      {RECORD_TYPES.filter(({ value }) => (counts.get(value) ?? 0) > 0).map(({ value, label }) => (
        <button
          key={value}
          type="button"
          onClick={() => choose(chosen === value ? null : value)}
          className={`${chip} ${chosen === value ? 'text-white' : 'bg-background text-foreground'}`}
          style={chosen === value ? { background: memoryNodeColor(value), borderColor: memoryNodeColor(value) } : undefined}
        >
          {texts.typeChip(label, counts.get(value) ?? 0)}
        </button>
      ))}
    </div>
  );
}

export function GraphCounter({ graph }: { graph: GraphData }) {
  return (
    <div data-testid="graph-counter" className="pointer-events-auto whitespace-nowrap rounded-full border bg-background px-2.5 py-1 text-xs text-muted-foreground shadow-sm">
      {texts.counter(graph.nodes.length, graph.edges.length)}
    </div>
  );
}
