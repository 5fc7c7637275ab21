// The canvas items of the board: own items (stored with the board) and the
// memory graph's items (shown for the visit, never stored).
import type { Edge, Node } from '@xyflow/react';

export interface LinkedMemory {
  id: string;
  title: string;
  type: string;
}

export type NodeKind =
  | 'sticky'
  | 'text'
  | 'comment'
  | 'rectangle'
  | 'circle'
  | 'diamond'
  | 'drawing'
  | 'image'
  | 'link'
  | 'memory';

export type BoardNodeData = {
  content?: string;
  color?: string;
  label?: string;
  title?: string;
  summary?: string;
  recordType?: string;
  recordId?: string;
  linkedMemory?: LinkedMemory;
  path?: string;
  strokeWidth?: number;
  src?: string;
  alt?: string;
  width?: number;
  height?: number;
  url?: string;
  fromGraph?: boolean;
  [member: string]: unknown;
};

export type BoardEdgeData = {
  kind?: string;
  fromGraph?: boolean;
  [member: string]: unknown;
};

export type BoardCanvasNode = Node<BoardNodeData>;
export type BoardCanvasEdge = Edge<BoardEdgeData>;

export interface BoardItems {
  nodes: BoardCanvasNode[];
  edges: BoardCanvasEdge[];
}

// Underscores read as spaces wherever a kind is shown.
export const kindLabel = (kind: string): string => kind.replaceAll('_', ' ');

export const isGraphItem = (item: { data?: { fromGraph?: boolean } }): boolean => item.data?.fromGraph === true;
