import { describe, expect, it } from 'vitest';
import type { BoardEdge, BoardNode, GraphData } from '../../lib/types';
import { withoutSelected } from './board-logic';
import type { BoardCanvasEdge, BoardCanvasNode } from './board-types';
import { strokePath, strokeToDrawing } from './drawing';
import { exportFileName, watermarkGeometry } from './export-png';
import { graphEdgeEnd, graphItems, nodeBox } from './graph-items';
import { scaledImageSize, redrawnType } from './image';
import { CARD_CELL, CARD_SIZE, gridShape, initialPositions, layout_graph_nodes, layoutConstants, placeOnGrid, relaxStep, type Box } from './layout';
import { linkHost, linkHref, linkShownTitle } from './link';
import { boardSave } from './save';
import { shownItems } from './shown-items';
import { readBoardEdge, readBoardNode, writeBoardEdge, writeBoardNode } from './stored-form';

const storedNode = (overrides: Partial<BoardNode>): BoardNode => ({
  id: 'n1',
  board_id: 'b1',
  node_type: 'sticky',
  record_id: null,
  content: 'Ship v2',
  x: 10,
  y: 20,
  width: 180,
  height: 140,
  color: '#fda4af',
  data: null,
  style: null,
  ...overrides,
});

const storedEdge = (overrides: Partial<BoardEdge>): BoardEdge => ({
  id: 'e1',
  board_id: 'b1',
  from_node_id: 'n1',
  to_node_id: 'n2',
  kind: 'supports',
  label: null,
  style: null,
  data: null,
  ...overrides,
});

const node = (id: string, data: BoardCanvasNode['data'] = {}, extra: Partial<BoardCanvasNode> = {}): BoardCanvasNode => ({
  id,
  type: 'sticky',
  position: { x: 0, y: 0 },
  data,
  ...extra,
});

const edge = (id: string, source: string, target: string, data: BoardCanvasEdge['data'] = { kind: 'supports' }, extra: Partial<BoardCanvasEdge> = {}): BoardCanvasEdge => ({
  id,
  source,
  target,
  data,
  ...extra,
});

describe('placeOnGrid', () => {
  it.each([2, 12, 100, 200])('puts %i records on distinct card cells of a grid in the canvas proportions, the left half on the left', (n) => {
    const ids = Array.from({ length: n }, (_, i) => `r${i}`);
    const laid = layout_graph_nodes(ids, [], () => 0.5);
    const placed = placeOnGrid(laid, 1.5);
    const { cols, rows } = gridShape(n, 1.5);
    expect(cols * rows).toBeGreaterThanOrEqual(n);
    expect(cols * rows - n).toBeLessThan(cols);
    const cells = placed.map((point) => [point.x / CARD_CELL.width, point.y / CARD_CELL.height]);
    for (const [col = -1, row = -1] of cells) {
      expect(Number.isInteger(col) && col >= 0 && col < cols).toBe(true);
      expect(Number.isInteger(row) && row >= 0 && row < rows).toBe(true);
    }
    expect(new Set(cells.map((cell) => cell.join())).size).toBe(n);
    if (n >= 12) expect((cols * CARD_CELL.width) / (rows * CARD_CELL.height)).toBeCloseTo(1.5, 0);
    // Who lies well left of the middle stays left of it, and right stays right.
    const xs = laid.map((point) => point.x);
    const middle = (Math.min(...xs) + Math.max(...xs)) / 2;
    const quarter = (Math.max(...xs) - Math.min(...xs)) / 4;
    const gridMiddle = ((cols - 1) * CARD_CELL.width) / 2;
    laid.forEach((point, i) => {
      if (point.x < middle - quarter) expect(placed[i]?.x).toBeLessThanOrEqual(gridMiddle);
      if (point.x > middle + quarter) expect(placed[i]?.x).toBeGreaterThanOrEqual(gridMiddle);
    });
  });

  it('puts one record on the only cell', () => {
    expect(placeOnGrid([{ x: 600, y: 0 }], 1.5)).toEqual([{ x: 0, y: 0 }]);
  });
});

// Linked stores of the shapes that piled cards up: a chain, a store with
// more links than records, a full graph, and one linked the way the worker
// links, each new record to up to three earlier ones of its topic and now
// and then across topics.
function linkedStore(n: number, links: (i: number) => number[]): GraphData {
  return {
    nodes: Array.from({ length: n }, (_, i) => ({ id: `r${i}`, record_type: 'note', title: `Record ${i}`, summary: null, tags: null, created_at: '' })),
    edges: Array.from({ length: n }, (_, i) => links(i).map((j) => ({ id: `l${i}-${j}`, source: `r${i}`, target: `r${j}`, kind: 'same_topic', weight: null, explanation: null }))).flat(),
  };
}
const LINKED_STORES: { name: string; graph: GraphData }[] = [
  { name: '5 records in a chain', graph: linkedStore(5, (i) => (i > 0 ? [i - 1] : [])) },
  { name: '50 records with 60 links', graph: linkedStore(50, (i) => [(i + 1) % 50, ...(i % 5 === 0 ? [(i * 7 + 3) % 50] : [])].filter((j) => j !== i)) },
  { name: '200 records with 300 links', graph: linkedStore(200, (i) => [(i * 13 + 1) % 200, ...(i % 2 === 0 ? [(i * 31 + 7) % 200] : [])].filter((j) => j !== i)) },
  {
    name: '120 records linked as the worker links them',
    graph: linkedStore(120, (i) => {
      const topic = i % 6;
      const earlier = Array.from({ length: i }, (_, j) => j).filter((j) => j % 6 === topic).slice(-3);
      return i % 10 === 9 ? [...earlier, (i + 1) % 6] : earlier;
    }),
  },
];

const cardBoxes = (nodes: readonly BoardCanvasNode[]): Box[] => nodes.map((item) => ({ ...item.position, ...CARD_SIZE }));
const boxesMeet = (a: Box, b: Box) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
const meetingPairs = (boxes: readonly Box[]) =>
  boxes.flatMap((a, i) => boxes.slice(i + 1).flatMap((b, j) => (boxesMeet(a, b) ? [[i, i + 1 + j]] : [])));

describe('graph placement', () => {
  it.each(LINKED_STORES)('$name: no card covers another, and the same store opens the same way', ({ graph }) => {
    const first = graphItems(graph, [], undefined, 1.6).nodes;
    expect(meetingPairs(cardBoxes(first))).toEqual([]);
    expect(graphItems(graph, [], undefined, 1.6).nodes.map((item) => item.position)).toEqual(first.map((item) => item.position));
  });

  it('keeps linked records nearer each other than the rest', () => {
    const { graph } = LINKED_STORES[1] ?? { graph: linkedStore(0, () => []) };
    const at = new Map(graphItems(graph, [], undefined, 1.6).nodes.map((item) => [item.data.recordId, item.position]));
    const distance = (a: string, b: string) => Math.hypot((at.get(a)?.x ?? 0) - (at.get(b)?.x ?? 0), (at.get(a)?.y ?? 0) - (at.get(b)?.y ?? 0));
    const mean = (values: number[]) => values.reduce((sum, value) => sum + value, 0) / values.length;
    const linked = mean(graph.edges.map((link) => distance(link.source, link.target)));
    const ids = graph.nodes.map((record) => record.id);
    const all = mean(ids.flatMap((a, i) => ids.slice(i + 1).map((b) => distance(a, b))));
    expect(linked).toBeLessThan(all / 2);
  });

  it('puts the graph beside the user\'s own nodes, not over them', () => {
    const own = [
      node('note', { content: 'Mine' }, { position: { x: -50, y: -40 } }),
      node('picture', { width: 400, height: 300 }, { type: 'image', position: { x: 600, y: 500 } }),
      node('card', { recordId: 'elsewhere' }, { type: 'memory', position: { x: 0, y: 300 } }),
    ];
    const ownBoxes = own.map(nodeBox);
    expect(ownBoxes[1]).toEqual({ x: 600, y: 500, width: 400, height: 300 });
    const right = Math.max(...ownBoxes.map((box) => box.x + box.width));
    for (const { graph } of LINKED_STORES) {
      const cards = cardBoxes(graphItems(graph, own, undefined, 1.6).nodes);
      expect(cards.filter((card) => ownBoxes.some((box) => boxesMeet(card, box)))).toEqual([]);
      expect(Math.min(...cards.map((card) => card.x))).toBeGreaterThan(right);
    }
  });

  it('centres the graph on the origin when the board holds nothing of the user\'s', () => {
    const cards = cardBoxes(graphItems(LINKED_STORES[0]?.graph ?? linkedStore(0, () => []), []).nodes);
    const left = Math.min(...cards.map((card) => card.x));
    const right = Math.max(...cards.map((card) => card.x + card.width));
    expect(left + right).toBeCloseTo(0, 6);
  });
});

describe('layout_graph_nodes', () => {
  it.each([
    { n: 1, spread: 600, iterations: 80, ideal: 2500 },
    { n: 100, spread: 1200, iterations: 300, ideal: 250 },
    { n: 200, spread: Math.sqrt(200) * 120, iterations: 300, ideal: 180 },
    { n: 30, spread: 657.2670690061994, iterations: 90, ideal: 2500 / Math.sqrt(30) },
  ])('with $n records: spread, iterations and ideal distance', ({ n, spread, iterations, ideal }) => {
    const constants = layoutConstants(n);
    expect(constants.spread).toBeCloseTo(spread, 9);
    expect(constants.iterations).toBe(iterations);
    expect(constants.ideal).toBeCloseTo(ideal, 9);
  });

  it('places nothing without records and one record where it starts', () => {
    expect(layout_graph_nodes([], [])).toEqual([]);
    const [only] = layout_graph_nodes(['a'], []);
    expect(only?.x).toBeCloseTo(600, 9);
    expect(only?.y).toBeCloseTo(0, 9);
  });

  it('starts record i at angle i × 2.399963 and distance √(i + 1) × S / √n', () => {
    const { xs, ys } = initialPositions(4);
    for (let i = 0; i < 4; i++) {
      const distance = (Math.sqrt(i + 1) * 600) / 2;
      expect(xs[i]).toBeCloseTo(Math.cos(i * 2.399963) * distance, 9);
      expect(ys[i]).toBeCloseTo(Math.sin(i * 2.399963) * distance, 9);
    }
  });

  it('pushes records on the same spot apart in a random direction', () => {
    const xs = new Float64Array([5, 5]);
    const ys = new Float64Array([5, 5]);
    const draws = [0.9, 0.5];
    relaxStep(xs, ys, [], 180, 1, () => draws.shift() ?? 0.5);
    expect(draws).toEqual([]);
    // Direction (0.4, 0) with force k² capped at k × t = 180.
    expect(xs[0]).toBeCloseTo(185, 9);
    expect(xs[1]).toBeCloseTo(-175, 9);
    expect(ys[0]).toBeCloseTo(5, 9);
    expect(ys[1]).toBeCloseTo(5, 9);
  });

  it('pulls linked records together and caps the move by the temperature', () => {
    const xs = new Float64Array([0, 1000]);
    const ys = new Float64Array([0, 0]);
    // Repulsion 250²/1000 = 62.5 apart, attraction 1000²/250 = 4000 together.
    relaxStep(xs, ys, [[0, 1]], 250, 0.5, () => 0.5);
    expect(xs[0]).toBeCloseTo(0 + 125 * 0.5, 9);
    expect(xs[1]).toBeCloseTo(1000 - 125 * 0.5, 9);
  });

  it('gives the same output for the same input without coincident records', () => {
    const ids = Array.from({ length: 40 }, (_, i) => `r${i}`);
    const links = [
      { source: 'r0', target: 'r1' },
      { source: 'r5', target: 'r30' },
      { source: 'r2', target: 'outside' },
    ];
    const never = () => {
      throw new Error('no random draw without coincident records');
    };
    const first = layout_graph_nodes(ids, links, never);
    expect(layout_graph_nodes(ids, links, never)).toEqual(first);
    expect(first.every((point) => Number.isFinite(point.x) && Number.isFinite(point.y))).toBe(true);
  });
});

describe('graph items', () => {
  const graph: GraphData = {
    nodes: [
      { id: 'r1', record_type: 'decision', title: 'One', summary: null, tags: null, created_at: '' },
      { id: 'r2', record_type: 'idea', title: 'Two', summary: 'S', tags: null, created_at: '' },
      { id: 'r3', record_type: 'note', title: 'Three', summary: null, tags: null, created_at: '' },
    ],
    edges: [
      { id: 'l1', source: 'r1', target: 'r2', kind: 'contradicts', weight: null, explanation: null },
      { id: 'l2', source: 'r2', target: 'gone', kind: 'causes', weight: null, explanation: null },
      { id: 'l3', source: 'r3', target: 'r1', kind: 'depends_on', weight: null, explanation: null },
      { id: 'l4', source: 'r2', target: 'r3', kind: 'same_people', weight: null, explanation: null },
    ],
  };
  // r3 is already on the board as a card whose id is the record id.
  const stored = [node('r3', { recordId: 'r3', recordType: 'note' }, { type: 'memory' })];

  it('skips records on the board, names nodes and edges, and keeps edges with both ends', () => {
    const { nodes, edges } = graphItems(graph, stored, () => 0.5);
    expect(nodes.map((item) => item.id)).toEqual(['graph-r1', 'graph-r2']);
    expect(nodes[1]?.data).toEqual({ title: 'Two', summary: 'S', recordType: 'idea', recordId: 'r2', content: 'Two', fromGraph: true });
    expect(nodes[0]?.data.summary).toBe('');
    expect(edges.map((item) => [item.id, item.source, item.target])).toEqual([
      ['graph-edge-l1', 'graph-r1', 'graph-r2'],
      ['graph-edge-l3', 'r3', 'graph-r1'],
      ['graph-edge-l4', 'graph-r2', 'r3'],
    ]);
  });

  it.each([
    { kind: 'contradicts', stroke: '#ef4444', width: 2.5, dash: '6,4', animated: false, label: 'contradicts' },
    { kind: 'depends_on', stroke: '#3b82f6', width: 1.5, dash: undefined, animated: true, label: 'depends on' },
    { kind: 'same_people', stroke: '#a855f7', width: 1.5, dash: undefined, animated: false, label: 'same people' },
  ])('styles a $kind edge', ({ kind, stroke, width, dash, animated, label }) => {
    const { edges } = graphItems(graph, stored, () => 0.5);
    const found = edges.find((item) => item.data?.kind === kind);
    expect(found?.style).toEqual({ stroke, strokeWidth: width, ...(dash === undefined ? {} : { strokeDasharray: dash }) });
    expect(found?.animated).toBe(animated);
    expect(found?.label).toBe(label);
    expect(found?.markerEnd).toMatchObject({ width: 12, height: 12, color: stroke });
    expect(found?.data).toEqual({ fromGraph: true, kind });
  });

  it.each([
    { record: 'r1', ids: ['graph-r1', 'r1'], end: 'graph-r1' },
    { record: 'r1', ids: ['r1'], end: 'r1' },
    { record: 'r1', ids: ['graph-r2'], end: undefined },
  ])('the end of $record among $ids is $end', ({ record, ids, end }) => {
    expect(graphEdgeEnd(record, new Set(ids))).toBe(end);
  });
});

describe('stored form', () => {
  it.each([
    {
      name: 'plain node: content into content, label and title, defaults under the data',
      stored: storedNode({}),
      data: { content: 'Ship v2', label: 'Ship v2', title: 'Ship v2', color: '#fda4af', summary: '', recordType: 'note' },
    },
    {
      name: 'unreadable data adds nothing; a null colour reads as yellow',
      stored: storedNode({ data: '{not json', color: null, content: null }),
      data: { content: '', label: '', title: '', color: '#fef08a', summary: '', recordType: 'note' },
    },
    {
      name: 'data members are laid over',
      stored: storedNode({ node_type: 'memory', data: '{"recordType":"idea","recordId":"r9","summary":"why"}' }),
      data: { content: 'Ship v2', label: 'Ship v2', title: 'Ship v2', color: '#fda4af', summary: 'why', recordType: 'idea', recordId: 'r9' },
    },
    {
      name: 'an array as data adds nothing',
      stored: storedNode({ data: '[1,2]' }),
      data: { content: 'Ship v2', label: 'Ship v2', title: 'Ship v2', color: '#fda4af', summary: '', recordType: 'note' },
    },
  ])('reads a node: $name', ({ stored, data }) => {
    const read = readBoardNode(stored);
    expect(read.data).toEqual(data);
    expect(read.position).toEqual({ x: stored.x, y: stored.y });
    expect(read.type).toBe(stored.node_type);
  });

  it.each([
    { name: 'kind from data wins', stored: storedEdge({ data: '{"kind":"contradicts"}' }), kind: 'contradicts', label: 'contradicts', dash: '5 5' },
    { name: 'stored kind next', stored: storedEdge({ kind: 'depends_on' }), kind: 'depends_on', label: 'depends on', dash: undefined },
    { name: 'an empty kind is "default"', stored: storedEdge({ kind: '', data: 'nope' }), kind: 'default', label: 'default', dash: undefined },
    { name: 'a stored label is kept', stored: storedEdge({ label: 'led to' }), kind: 'supports', label: 'led to', dash: undefined },
  ])('reads an edge: $name', ({ stored, kind, label, dash }) => {
    const read = readBoardEdge(stored);
    expect(read.data?.kind).toBe(kind);
    expect(read.label).toBe(label);
    expect(read.style?.strokeDasharray).toBe(dash);
    expect(read.markerEnd).toMatchObject({ width: 12, height: 12 });
    expect([read.source, read.target]).toEqual(['n1', 'n2']);
  });

  it('writes a node: kind, content, size, colour and only the kept data members', () => {
    const written = writeBoardNode(
      {
        id: 'n1',
        position: { x: 3, y: Number.NaN },
        measured: { width: 180, height: 140 },
        data: { content: '', title: 'T', label: 'L', color: '#fef08a', summary: '', recordType: 'note', recordId: 'r1' },
      },
      'b1',
      () => true,
    );
    expect(written).toEqual({
      id: 'n1',
      board_id: 'b1',
      node_type: 'sticky',
      record_id: 'r1',
      content: 'T',
      x: 3,
      y: 0,
      width: 180,
      height: 140,
      color: '#fef08a',
      data: '{"title":"T","summary":"","recordType":"note","recordId":"r1"}',
      style: null,
    });
  });

  it('writes an unknown record as no record and keeps its id in the data', () => {
    const written = writeBoardNode(node('n1', { recordId: 'gone' }, { position: { x: Infinity, y: -Infinity } }), 'b1', () => false);
    expect(written.record_id).toBeNull();
    expect(JSON.parse(written.data ?? '')).toEqual({ recordId: 'gone' });
    expect([written.x, written.y, written.width, written.color, written.content]).toEqual([0, 0, null, null, '']);
  });

  it('writes an edge and reads it back', () => {
    const written = writeBoardEdge(readBoardEdge(storedEdge({ kind: 'contradicts' })), 'b2');
    expect(written).toEqual({
      id: 'e1',
      board_id: 'b2',
      from_node_id: 'n1',
      to_node_id: 'n2',
      kind: 'contradicts',
      label: 'contradicts',
      style: '{"stroke":"#ef4444","strokeDasharray":"5 5"}',
      data: '{"kind":"contradicts"}',
    });
    expect(writeBoardEdge({ id: 'e', source: 'a', target: 'b' }, 'b')).toMatchObject({ kind: 'default', label: null, style: null, data: null });
  });

  it.each([
    { name: 'a side pair', handles: { sourceHandle: 'right', targetHandle: 'left' }, data: { kind: 'supports', sourceHandle: 'right', targetHandle: 'left' } },
    { name: 'a side to the top', handles: { sourceHandle: 'right', targetHandle: null }, data: { kind: 'supports', sourceHandle: 'right' } },
    { name: 'the default pair', handles: { sourceHandle: null, targetHandle: null }, data: { kind: 'supports' } },
  ])('keeps the handles of an edge through a save and a reload: $name', ({ handles, data }) => {
    const drawn: BoardCanvasEdge = { id: 'e1', source: 'n1', target: 'n2', ...handles, data: { kind: 'supports' } };
    const written = writeBoardEdge(drawn, 'b1');
    expect(JSON.parse(written.data ?? '')).toEqual(data);
    const read = readBoardEdge(written);
    expect([read.sourceHandle ?? null, read.targetHandle ?? null]).toEqual([handles.sourceHandle, handles.targetHandle]);
    expect(read.data).toEqual({ kind: 'supports' });
  });

  it('reads back a written stroke and image with their size', () => {
    const image = node('i', { src: 'data:image/png;base64,AA', alt: 'a.png', width: 400, height: 200 }, { type: 'image' });
    const read = readBoardNode(writeBoardNode(image, 'b', () => true));
    expect(read.data).toMatchObject({ src: 'data:image/png;base64,AA', alt: 'a.png', width: 400, height: 200 });
  });
});

describe('save filter', () => {
  const items = {
    nodes: [
      node('a', { recordId: 'known' }),
      node('b', { recordId: 'unknown' }),
      node('graph-r1', { recordId: 'r1', fromGraph: true }, { type: 'memory' }),
    ],
    edges: [
      edge('own', 'a', 'b'),
      edge('to-graph', 'a', 'graph-r1'),
      edge('from-graph', 'graph-r1', 'b'),
      edge('graph-edge-l1', 'graph-r1', 'a', { fromGraph: true, kind: 'supports' }),
      edge('dangling', 'a', 'missing'),
    ],
  };

  it('sends own nodes, edges between them and only known records', () => {
    const save = boardSave(items, 'b1', (id) => id === 'known');
    expect(save.params.board_id).toBe('b1');
    const nodes = JSON.parse(save.params.nodes) as BoardNode[];
    expect(nodes.map((item) => [item.id, item.record_id])).toEqual([
      ['a', 'known'],
      ['b', null],
    ]);
    expect((JSON.parse(save.params.edges) as BoardEdge[]).map((item) => item.id)).toEqual(['own']);
    expect(save.recordIds).toEqual(['known']);
  });
});

describe('shown items', () => {
  const items = {
    nodes: [
      node('note', { recordType: 'note' }),
      node('fresh', {}, { type: 'comment' }),
      node('graph-idea', { recordType: 'idea', fromGraph: true }),
      node('graph-decision', { recordType: 'decision', fromGraph: true }),
      node('card-idea', { recordType: 'idea' }),
    ],
    edges: [
      edge('e-note', 'note', 'fresh', { kind: 'supports' }),
      edge('e-graph', 'graph-idea', 'graph-decision', { kind: 'causes', fromGraph: true }),
      edge('e-contra', 'fresh', 'card-idea', { kind: 'contradicts' }),
      edge('e-missing', 'fresh', 'nowhere', { kind: 'supports' }),
    ],
  };
  it.each([
    {
      name: 'no filters',
      filters: { typeFilters: {}, edgeFilters: {}, chosenType: null },
      nodes: ['note', 'fresh', 'graph-idea', 'graph-decision', 'card-idea'],
      edges: ['e-note', 'e-graph', 'e-contra'],
    },
    {
      name: 'notes hidden: stored items go, new ones without a type stay',
      filters: { typeFilters: { note: true }, edgeFilters: {}, chosenType: null },
      nodes: ['fresh', 'graph-idea', 'graph-decision', 'card-idea'],
      edges: ['e-graph', 'e-contra'],
    },
    {
      name: 'a chip hides other graph types only',
      filters: { typeFilters: {}, edgeFilters: {}, chosenType: 'idea' },
      nodes: ['note', 'fresh', 'graph-idea', 'card-idea'],
      edges: ['e-note', 'e-contra'],
    },
    {
      name: 'an edge kind hidden, one flipped back',
      filters: { typeFilters: { idea: false }, edgeFilters: { contradicts: true, supports: false }, chosenType: null },
      nodes: ['note', 'fresh', 'graph-idea', 'graph-decision', 'card-idea'],
      edges: ['e-note', 'e-graph'],
    },
  ])('$name', ({ filters, nodes, edges }) => {
    const shown = shownItems(items, filters);
    expect(shown.nodes.map((item) => item.id)).toEqual(nodes);
    expect(shown.edges.map((item) => item.id)).toEqual(edges);
    expect(items.nodes).toHaveLength(5);
  });
});

describe('deleting', () => {
  it('removes selected own nodes with their edges and selected own edges, never graph items', () => {
    const items = {
      nodes: [node('a', {}, { selected: true }), node('b'), node('c'), node('graph-r1', { fromGraph: true }, { selected: true })],
      edges: [
        edge('ab', 'a', 'b'),
        edge('bc', 'b', 'c', { kind: 'supports' }, { selected: true }),
        edge('cb', 'c', 'b'),
        edge('graph-edge-1', 'graph-r1', 'a', { fromGraph: true }, { selected: true }),
      ],
    };
    const left = withoutSelected(items);
    expect(left.nodes.map((item) => item.id)).toEqual(['b', 'c', 'graph-r1']);
    expect(left.edges.map((item) => item.id)).toEqual(['cb', 'graph-edge-1']);
    const nothing = { nodes: [node('a')], edges: [] };
    expect(withoutSelected(nothing)).toBe(nothing);
  });
});

describe('drawing', () => {
  it.each([
    { name: 'one point', points: [{ x: 1, y: 1 }] },
    { name: 'two points', points: [{ x: 1, y: 1 }, { x: 5, y: 5 }] },
  ])('drops a stroke of $name', ({ points }) => {
    expect(strokeToDrawing(points)).toBeNull();
  });

  it('places a stroke drawn up and left inside its box, with the pen around it', () => {
    const drawing = strokeToDrawing([
      { x: 100, y: 100 },
      { x: 60, y: 80 },
      { x: 20, y: 40 },
    ]);
    expect(drawing).toEqual({ position: { x: 19, y: 39 }, width: 82, height: 62, path: 'M 81 61 L 41 41 L 1 1' });
  });

  it('writes the path as M then L items separated by single spaces', () => {
    expect(strokePath([{ x: 0, y: 0 }, { x: 1.5, y: -2 }, { x: 3, y: 4 }])).toBe('M 0 0 L 1.5 -2 L 3 4');
  });
});

describe('export', () => {
  it.each([
    { width: 800, height: 600, x: 780, y: 584, size: 14 },
    { width: 2400, height: 1600, x: 2380, y: 1584, size: 36 },
    { width: 1000, height: 500, x: 980, y: 484, size: 15 },
  ])('puts the watermark of a $width × $height picture at ($x, $y) in $size px', ({ width, height, x, y, size }) => {
    expect(watermarkGeometry(width, height)).toEqual({ x, y, size, font: `600 ${size}px system-ui, -apple-system, sans-serif` });
  });

  it('names the file after the time', () => {
    expect(exportFileName(1765000000123)).toBe('velmarin-board-1765000000123.png');
  });
});

describe('links', () => {
  it.each([
    { url: 'example.org/a/', host: 'example.org', href: 'https://example.org/a/', title: 'example.org/a' },
    { url: 'http://example.org:8080/x', host: 'example.org:8080', href: 'http://example.org:8080/x', title: 'example.org:8080/x' },
    { url: 'javascript:alert(1)', host: 'javascript:alert(1)', href: 'https://javascript:alert(1)', title: 'javascript:alert(1)' },
    { url: 'https://exa mple.org/', host: 'exa mple.org', href: 'https://exa mple.org/', title: 'exa mple.org' },
  ])('$url: host $host, opens $href', ({ url, host, href, title }) => {
    expect(linkHost(url)).toBe(host);
    expect(linkHref(url)).toBe(href);
    expect(linkShownTitle(url)).toBe(title);
  });
});

describe('images', () => {
  it.each([
    { width: 1200, height: 600, scaled: { width: 400, height: 200 } },
    { width: 400, height: 333, scaled: { width: 400, height: 333 } },
    { width: 401, height: 3, scaled: { width: 400, height: 3 } },
    { width: 120, height: 80, scaled: { width: 120, height: 80 } },
  ])('$width × $height is kept at $scaled.width × $scaled.height', ({ width, height, scaled }) => {
    expect(scaledImageSize(width, height)).toEqual(scaled);
  });

  it.each([
    ['image/jpeg', 'image/jpeg'],
    ['image/png', 'image/png'],
    ['image/gif', 'image/png'],
    ['image/webp', 'image/png'],
    ['image/svg+xml', 'image/png'],
  ])('redraws %s as %s', (type, redrawn) => {
    expect(redrawnType(type)).toBe(redrawn);
  });
});
