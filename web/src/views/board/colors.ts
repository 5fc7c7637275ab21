// The board's colour tables.
export const STICKY_COLORS = ['#fef08a', '#fda4af', '#93c5fd', '#86efac', '#d8b4fe', '#fdba74'] as const;

export const SHAPE_COLORS = ['#94a3b8', '#3b82f6', '#22c55e', '#ef4444', '#a855f7', '#f59e0b', '#ec4899'] as const;

export const RELATION_COLORS: Readonly<Record<string, string>> = {
  same_topic: '#8b5cf6',
  depends_on: '#3b82f6',
  contradicts: '#ef4444',
  supports: '#22c55e',
  continuation_of: '#06b6d4',
  causes: '#f97316',
  temporal: '#f59e0b',
  followup: '#f59e0b',
  default: '#94a3b8',
};

export const MEMORY_NODE_COLORS: Readonly<Record<string, string>> = {
  decision: '#3b82f6',
  insight: '#a855f7',
  meeting: '#22c55e',
  idea: '#eab308',
  context: '#6366f1',
  tasklike: '#f43f5e',
  note: '#94a3b8',
};

export const GRAPH_LINK_COLORS: Readonly<Record<string, string>> = {
  same_topic: '#94a3b8',
  contradicts: '#ef4444',
  depends_on: '#3b82f6',
  continuation_of: '#22c55e',
  same_people: '#a855f7',
  causes: '#f97316',
  temporal: '#06b6d4',
  supports: '#10b981',
};

const own = (table: Readonly<Record<string, string>>, key: string): string | undefined =>
  Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;

export const relationColor = (kind: string): string => own(RELATION_COLORS, kind) ?? '#94a3b8';
export const memoryNodeColor = (type: string): string => own(MEMORY_NODE_COLORS, type) ?? '#94a3b8';
export const graphLinkColor = (kind: string): string => own(GRAPH_LINK_COLORS, kind) ?? '#94a3b8';

// The legend keeps its own colours (they are not the cards' colours).
export const LEGEND_MEMORY_TYPES = [
  { type: 'decision', label: 'Decision', color: '#3b82f6' },
  { type: 'insight', label: 'Insight', color: '#f59e0b' },
  { type: 'meeting', label: 'Meeting', color: '#22c55e' },
  { type: 'idea', label: 'Idea', color: '#a855f7' },
  { type: 'context', label: 'Context', color: '#6366f1' },
  { type: 'tasklike', label: 'Task', color: '#f43f5e' },
  { type: 'note', label: 'Note', color: '#94a3b8' },
] as const;

export const LEGEND_RELATIONSHIPS = [
  { kind: 'same_topic', label: 'Same Topic' },
  { kind: 'depends_on', label: 'Depends On' },
  { kind: 'contradicts', label: 'Contradicts' },
  { kind: 'supports', label: 'Supports' },
  { kind: 'continuation_of', label: 'Continuation' },
  { kind: 'causes', label: 'Causes' },
  { kind: 'temporal', label: 'Temporal' },
  { kind: 'followup', label: 'Follow-up' },
] as const;

export const LEGEND_ELEMENTS = [
  { label: 'Sticky Note', color: '#fef08a' },
  { label: 'Text', color: '#bfdbfe' },
  { label: 'Comment', color: '#fde68a' },
  { label: 'Shape', color: '#e2e8f0' },
] as const;

export const LEGEND_DRAWING = { label: 'Drawing', color: '#1a1a1a' } as const;

// The relationship kinds a user draws, "same_topic" first.
export const RELATIONSHIP_KINDS = [
  { kind: 'same_topic', label: 'Same Topic' },
  { kind: 'depends_on', label: 'Depends On' },
  { kind: 'contradicts', label: 'Contradicts' },
  { kind: 'supports', label: 'Supports' },
  { kind: 'continuation_of', label: 'Continuation Of' },
  { kind: 'causes', label: 'Causes' },
  { kind: 'temporal', label: 'Temporal' },
] as const;

export const FILTER_EDGE_KINDS = [
  { kind: 'same_topic', label: 'Same Topic' },
  { kind: 'depends_on', label: 'Depends On' },
  { kind: 'contradicts', label: 'Contradicts' },
  { kind: 'supports', label: 'Supports' },
  { kind: 'followup', label: 'Follow-up' },
] as const;
