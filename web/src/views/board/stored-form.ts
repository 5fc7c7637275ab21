// The board as the store keeps it (BoardNode, BoardEdge) and as the canvas
// shows it, both ways.
import { MarkerType, type EdgeMarker } from '@xyflow/react';
import type { BoardEdge, BoardNode } from '../../lib/types';
import { relationColor } from './colors';
import {
  kindLabel,
  type BoardCanvasEdge,
  type BoardCanvasNode,
  type BoardEdgeData,
  type BoardNodeData,
} from './board-types';

export const DEFAULT_NODE_COLOR = '#fef08a';

// The members of a JSON object text; anything else reads as no members.
export function readObject(text: string | null | undefined): Record<string, unknown> {
  if (typeof text !== 'string' || text === '') return {};
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

export function readBoardNode(stored: BoardNode): BoardCanvasNode {
  const content = stored.content ?? '';
  const data: BoardNodeData = {
    content,
    label: content,
    title: content,
    color: stored.color ?? DEFAULT_NODE_COLOR,
    summary: '',
    recordType: 'note',
    ...readObject(stored.data),
  };
  return { id: stored.id, type: stored.node_type, position: { x: stored.x, y: stored.y }, data };
}

export interface EdgeLook {
  style: { stroke: string; strokeDasharray?: string };
  markerEnd: EdgeMarker;
}

export function relationEdgeLook(kind: string): EdgeLook {
  const color = relationColor(kind);
  const style = kind === 'contradicts' ? { stroke: color, strokeDasharray: '5 5' } : { stroke: color };
  return { style, markerEnd: { type: MarkerType.ArrowClosed, width: 12, height: 12, color } };
}

// The stored edge has no columns for the handles it joins, so they travel
// in its data; an edge between the default handles (top and bottom) has none.
const handleOf = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);

export function readBoardEdge(stored: BoardEdge): BoardCanvasEdge {
  const { sourceHandle, targetHandle, ...read } = readObject(stored.data);
  const kind = typeof read.kind === 'string' ? read.kind : stored.kind !== '' ? stored.kind : 'default';
  const data: BoardEdgeData = { ...read, kind };
  return {
    id: stored.id,
    source: stored.from_node_id,
    target: stored.to_node_id,
    sourceHandle: handleOf(sourceHandle),
    targetHandle: handleOf(targetHandle),
    label: stored.label ?? kindLabel(kind),
    ...relationEdgeLook(kind),
    data,
  };
}

// The data members a stored node keeps; the image's and drawing's size go
// with them, so a reloaded node keeps its size.
const STORED_DATA_MEMBERS = [
  'title',
  'summary',
  'recordType',
  'recordId',
  'linkedMemory',
  'path',
  'strokeWidth',
  'src',
  'alt',
  'url',
  'width',
  'height',
] as const;

const finiteOrZero = (value: number): number => (Number.isFinite(value) ? value : 0);

function storedData(data: BoardNodeData): string {
  const kept: Record<string, unknown> = {};
  for (const member of STORED_DATA_MEMBERS) {
    if (data[member] !== undefined) kept[member] = data[member];
  }
  return JSON.stringify(kept);
}

function storedContent(data: BoardNodeData): string {
  if (typeof data.content === 'string' && data.content !== '') return data.content;
  if (typeof data.title === 'string') return data.title;
  return typeof data.content === 'string' ? data.content : '';
}

// `recordId` goes into `record_id` only when `recordExists` says the store
// holds that record: a card of a deleted record must not refuse the save.
export function writeBoardNode(node: BoardCanvasNode, boardId: string, recordExists: (id: string) => boolean): BoardNode {
  const { recordId } = node.data;
  return {
    id: node.id,
    board_id: boardId,
    node_type: node.type ?? 'sticky',
    record_id: typeof recordId === 'string' && recordExists(recordId) ? recordId : null,
    content: storedContent(node.data),
    x: finiteOrZero(node.position.x),
    y: finiteOrZero(node.position.y),
    width: node.measured?.width ?? null,
    height: node.measured?.height ?? null,
    color: node.data.color ?? null,
    data: storedData(node.data),
    style: null,
  };
}

function storedEdgeData(edge: BoardCanvasEdge): string | null {
  const handles = Object.entries({ sourceHandle: edge.sourceHandle, targetHandle: edge.targetHandle }).filter(
    ([, handle]) => handleOf(handle) !== null,
  );
  if (edge.data === undefined && handles.length === 0) return null;
  return JSON.stringify({ ...edge.data, ...Object.fromEntries(handles) });
}

export function writeBoardEdge(edge: BoardCanvasEdge, boardId: string): BoardEdge {
  return {
    id: edge.id,
    board_id: boardId,
    from_node_id: edge.source,
    to_node_id: edge.target,
    kind: edge.data?.kind ?? 'default',
    label: typeof edge.label === 'string' ? edge.label : null,
    style: edge.style === undefined ? null : JSON.stringify(edge.style),
    data: storedEdgeData(edge),
  };
}
