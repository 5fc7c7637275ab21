// Small rules of the page that need no canvas.
import type { Connection } from '@xyflow/react';
import { isGraphItem, type BoardCanvasEdge, type BoardItems } from './board-types';

export const isTextField = (target: EventTarget | null): boolean =>
  target instanceof HTMLElement &&
  (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA' || target.tagName === 'SELECT' || target.isContentEditable);

// Backspace or Delete: the selected own items go, with the edges of the
// nodes that go; graph items stay.
export function withoutSelected(items: BoardItems): BoardItems {
  const removed = new Set(items.nodes.filter((node) => node.selected === true && !isGraphItem(node)).map((node) => node.id));
  const edges = items.edges.filter(
    (edge) => isGraphItem(edge) || !(edge.selected === true || removed.has(edge.source) || removed.has(edge.target)),
  );
  if (removed.size === 0 && edges.length === items.edges.length) return items;
  return { nodes: items.nodes.filter((node) => !removed.has(node.id)), edges };
}

export const sameConnection = (edge: BoardCanvasEdge, connection: Connection): boolean =>
  edge.source === connection.source &&
  edge.target === connection.target &&
  (edge.sourceHandle ?? null) === (connection.sourceHandle ?? null) &&
  (edge.targetHandle ?? null) === (connection.targetHandle ?? null);

