// The memory graph as canvas items: the records not yet on the board as
// cards, placed by the layout, and the links whose ends can be found.
import { MarkerType } from '@xyflow/react';
import type { GraphData, GraphEdge, GraphNode, MemoryRecord } from '../../lib/types';
import { graphLinkColor } from './colors';
import { kindLabel, type BoardCanvasEdge, type BoardCanvasNode } from './board-types';
import { besideOwnNodes, layout_graph_nodes, layoutRandom, placeOnGrid, type Box, type Point } from './layout';

export const GRAPH_NODE_PREFIX = 'graph-';
export const GRAPH_EDGE_PREFIX = 'graph-edge-';

export function recordsToPlace(graph: GraphData, storedNodes: readonly BoardCanvasNode[]): GraphNode[] {
  const onBoard = new Set(storedNodes.flatMap((node) => (typeof node.data.recordId === 'string' ? [node.data.recordId] : [])));
  return graph.nodes.filter((record) => !onBoard.has(record.id));
}

export function graphNode(record: GraphNode, position: Point): BoardCanvasNode {
  return {
    id: GRAPH_NODE_PREFIX + record.id,
    type: 'memory',
    position,
    data: {
      title: record.title,
      summary: record.summary ?? '',
      recordType: record.record_type,
      recordId: record.id,
      content: record.title,
      fromGraph: true,
    },
  };
}

// An end is the graph's card of the record when there is one, else a node
// whose id is the record id itself.
export function graphEdgeEnd(recordId: string, nodeIds: ReadonlySet<string>): string | undefined {
  if (nodeIds.has(GRAPH_NODE_PREFIX + recordId)) return GRAPH_NODE_PREFIX + recordId;
  return nodeIds.has(recordId) ? recordId : undefined;
}

export function graphEdge(link: GraphEdge, source: string, target: string): BoardCanvasEdge {
  const color = graphLinkColor(link.kind);
  const contradicts = link.kind === 'contradicts';
  return {
    id: GRAPH_EDGE_PREFIX + link.id,
    source,
    target,
    label: kindLabel(link.kind),
    // Nothing is done with a graph link from the keyboard: it is no Tab stop.
    focusable: false,
    animated: link.kind === 'causes' || link.kind === 'depends_on',
    style: contradicts
      ? { stroke: color, strokeWidth: 2.5, strokeDasharray: '6,4' }
      : { stroke: color, strokeWidth: 1.5 },
    markerEnd: { type: MarkerType.ArrowClosed, width: 12, height: 12, color },
    labelStyle: { fontSize: 9, fill: '#64748b', fontWeight: 500 },
    labelBgStyle: { fill: 'hsl(var(--background, 0 0% 100%))', fillOpacity: 0.85 },
    labelBgPadding: [4, 2],
    labelBgBorderRadius: 4,
    data: { fromGraph: true, kind: link.kind },
  };
}

// The room a stored node takes, before the canvas has measured it: its
// kind's size, or the size its data gives (drawings, images).
const KIND_SIZES: Record<string, { width: number; height: number }> = {
  sticky: { width: 180, height: 140 },
  text: { width: 240, height: 80 },
  comment: { width: 200, height: 120 },
  rectangle: { width: 160, height: 100 },
  circle: { width: 100, height: 100 },
  diamond: { width: 142, height: 142 },
  drawing: { width: 300, height: 200 },
  image: { width: 300, height: 400 },
  link: { width: 220, height: 130 },
  memory: { width: 220, height: 120 },
};
const OTHER_SIZE = { width: 300, height: 200 };

export function nodeBox(node: BoardCanvasNode): Box {
  const size = KIND_SIZES[node.type ?? ''] ?? OTHER_SIZE;
  const width = node.measured?.width ?? (typeof node.data.width === 'number' ? node.data.width : size.width);
  const height = node.measured?.height ?? (typeof node.data.height === 'number' ? node.data.height : size.height);
  return { x: node.position.x, y: node.position.y, width, height };
}

// Positions of the graph's cards: the force layout as the starting point,
// on a grid of card cells so that no card covers another, beside the
// user's own nodes.
export function graphPositions(ids: readonly string[], links: readonly GraphEdge[], storedNodes: readonly BoardCanvasNode[], random: () => number, canvasAspect: number): Point[] {
  const laid = layout_graph_nodes(ids, links, random);
  return besideOwnNodes(placeOnGrid(laid, canvasAspect), storedNodes.map(nodeBox));
}

// The same store opens the same way: the few random draws come from a fixed seed.
export function graphItems(
  graph: GraphData,
  storedNodes: readonly BoardCanvasNode[],
  random: () => number = layoutRandom(),
  canvasAspect = 1.5,
): { nodes: BoardCanvasNode[]; edges: BoardCanvasEdge[] } {
  const records = recordsToPlace(graph, storedNodes);
  const positions = graphPositions(
    records.map((record) => record.id),
    graph.edges,
    storedNodes,
    random,
    canvasAspect,
  );
  const nodes = records.map((record, i) => graphNode(record, positions[i] ?? { x: 0, y: 0 }));
  const nodeIds = new Set([...storedNodes, ...nodes].map((node) => node.id));
  const edges = graph.edges.flatMap((link) => {
    const source = graphEdgeEnd(link.source, nodeIds);
    const target = graphEdgeEnd(link.target, nodeIds);
    return source === undefined || target === undefined ? [] : [graphEdge(link, source, target)];
  });
  return { nodes, edges };
}

// A card the user places for a record (from the memories panel).
export function memoryCard(record: Pick<MemoryRecord, 'id' | 'title' | 'summary' | 'type'>, position: Point, id: string): BoardCanvasNode {
  return {
    id,
    type: 'memory',
    position,
    data: {
      title: record.title,
      summary: record.summary ?? '',
      recordType: record.type,
      recordId: record.id,
      content: record.title,
    },
  };
}
