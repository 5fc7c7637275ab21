// Small rules of the page that need no canvas.
import type { Connection } from '@xyflow/react';
import type { Tool } from './board-store';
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


// The letters the toolbar's labels show, and Escape back to Select. A key
// held with a modifier belongs to the window or the system, not the canvas.
const TOOL_KEYS: Readonly<Record<string, Tool>> = { v: 'select', h: 'pan', s: 'sticky', t: 'text', c: 'comment', d: 'draw', escape: 'select' };

export function toolForKey(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'target'>): Tool | null {
  if (event.ctrlKey || event.metaKey || event.altKey || isTextField(event.target)) return null;
  return TOOL_KEYS[event.key.toLowerCase()] ?? null;
}

// The canvas node that has the keyboard focus itself (not a field inside it).
export const focusedNodeId = (target: EventTarget | null): string | null =>
  target instanceof HTMLElement && target.classList.contains('react-flow__node') ? (target.dataset.id ?? null) : null;

export type NodeKeyAction = { kind: 'details'; recordId: string } | { kind: 'attach' };

// On a focused node, Enter does what a click does on a memory card (its
// details), and the context-menu key or Shift+F10 what a right click does
// on any other node (the attach dialog).
export function nodeKeyAction(
  event: Pick<KeyboardEvent, 'key' | 'shiftKey' | 'ctrlKey' | 'metaKey' | 'altKey'>,
  node: { type?: string | undefined; data: { recordId?: unknown } },
): NodeKeyAction | null {
  if (event.ctrlKey || event.metaKey || event.altKey) return null;
  const memory = node.type === 'memory';
  if (event.key === 'Enter' && !event.shiftKey && memory && typeof node.data.recordId === 'string') return { kind: 'details', recordId: node.data.recordId };
  if ((event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey)) && !memory) return { kind: 'attach' };
  return null;
}
