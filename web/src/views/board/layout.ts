// Force-directed placement of the memory graph's records, in canvas units.
export interface Point {
  x: number;
  y: number;
}

export interface LayoutLink {
  source: string;
  target: string;
}

export const layoutConstants = (n: number) => ({
  spread: Math.max(600, Math.sqrt(n) * 120),
  iterations: Math.min(300, Math.max(80, 3 * n)),
  ideal: Math.max(180, 2500 / Math.sqrt(n)),
});

const GOLDEN_ANGLE = 2.399963;

export function initialPositions(n: number): { xs: Float64Array; ys: Float64Array } {
  const { spread } = layoutConstants(n);
  const xs = new Float64Array(n);
  const ys = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    const angle = i * GOLDEN_ANGLE;
    const distance = (Math.sqrt(i + 1) * spread) / Math.sqrt(n);
    xs[i] = Math.cos(angle) * distance;
    ys[i] = Math.sin(angle) * distance;
  }
  return { xs, ys };
}

// One iteration: every force from the positions at its start, then each
// record moves by its force, capped by the temperature.
export function relaxStep(
  xs: Float64Array,
  ys: Float64Array,
  links: readonly (readonly [number, number])[],
  k: number,
  temperature: number,
  random: () => number,
): void {
  const n = xs.length;
  const fx = new Float64Array(n);
  const fy = new Float64Array(n);
  const k2 = k * k;
  for (let i = 0; i < n; i++) {
    const xi = xs[i] ?? 0;
    const yi = ys[i] ?? 0;
    let fxi = 0;
    let fyi = 0;
    for (let j = i + 1; j < n; j++) {
      let dx = xi - (xs[j] ?? 0);
      let dy = yi - (ys[j] ?? 0);
      let d = Math.hypot(dx, dy);
      if (d < 1) {
        dx = random() - 0.5;
        dy = random() - 0.5;
        d = 1;
      }
      const force = k2 / d;
      const ux = (dx / d) * force;
      const uy = (dy / d) * force;
      fxi += ux;
      fyi += uy;
      fx[j] = (fx[j] ?? 0) - ux;
      fy[j] = (fy[j] ?? 0) - uy;
    }
    fx[i] = (fx[i] ?? 0) + fxi;
    fy[i] = (fy[i] ?? 0) + fyi;
  }
  for (const [s, t] of links) {
    const dx = (xs[s] ?? 0) - (xs[t] ?? 0);
    const dy = (ys[s] ?? 0) - (ys[t] ?? 0);
    const d = Math.max(1, Math.hypot(dx, dy));
    const force = (d * d) / k;
    const ux = (dx / d) * force;
    const uy = (dy / d) * force;
    fx[s] = (fx[s] ?? 0) - ux;
    fy[s] = (fy[s] ?? 0) - uy;
    fx[t] = (fx[t] ?? 0) + ux;
    fy[t] = (fy[t] ?? 0) + uy;
  }
  const cap = k * temperature;
  for (let i = 0; i < n; i++) {
    const fxi = fx[i] ?? 0;
    const fyi = fy[i] ?? 0;
    const size = Math.hypot(fxi, fyi);
    if (size === 0) continue;
    const scale = (Math.min(size, cap) / size) * temperature;
    xs[i] = (xs[i] ?? 0) + fxi * scale;
    ys[i] = (ys[i] ?? 0) + fyi * scale;
  }
}

// `random` answers numbers in [0, 1); it only matters for records that sit
// on the same spot.
export function layout_graph_nodes(ids: readonly string[], links: readonly LayoutLink[], random: () => number = Math.random): Point[] {
  const n = ids.length;
  if (n === 0) return [];
  const { iterations, ideal } = layoutConstants(n);
  const { xs, ys } = initialPositions(n);
  const index = new Map(ids.map((id, i) => [id, i]));
  const placedLinks = links.flatMap(({ source, target }) => {
    const s = index.get(source);
    const t = index.get(target);
    return s === undefined || t === undefined ? [] : [[s, t] as const];
  });
  for (let c = 0; c < iterations; c++) relaxStep(xs, ys, placedLinks, ideal, Math.max(0.1, 1 - c / iterations), random);
  return Array.from({ length: n }, (_, i) => ({ x: xs[i] ?? 0, y: ys[i] ?? 0 }));
}

// A memory card is 160 to 220 units wide and, with two lines of title and
// two of summary, at most about 115 high. A cell holds one card with room
// around it for the edges between neighbours.
export const CARD_SIZE = { width: 220, height: 115 };
export const CARD_CELL = { width: 240, height: 140 };

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

// A grid of card cells with room for n cards, about as wide over high as
// the canvas, so that the first view, fitted to show everything, shows
// the cards as large as they can be without covering each other.
export function gridShape(n: number, aspect: number, cell = CARD_CELL): { cols: number; rows: number } {
  const ratio = clamp(Number.isFinite(aspect) ? aspect : 1, 0.5, 3);
  const cols = clamp(Math.round(Math.sqrt((n * ratio * cell.height) / cell.width)), 1, Math.max(1, n));
  return { cols, rows: Math.ceil(n / cols) };
}

interface Cell {
  col: number;
  row: number;
}

// The free cell of the grid nearest to a point (in cell units): rings of
// cells around the point's own cell are searched until no farther ring
// can hold a nearer one.
function nearestFreeCell(point: Point, taken: ReadonlySet<number>, grid: { cols: number; rows: number }, cell: typeof CARD_CELL): Cell {
  const col0 = clamp(Math.round(point.x), 0, grid.cols - 1);
  const row0 = clamp(Math.round(point.y), 0, grid.rows - 1);
  const step = Math.min(cell.width, cell.height);
  const lastRing = Math.max(grid.cols, grid.rows);
  let best: Cell = { col: col0, row: row0 };
  let bestDistance = Infinity;
  for (let ring = 0; ring <= lastRing && (ring - 0.5) * step < bestDistance; ring++) {
    for (let row = Math.max(0, row0 - ring); row <= Math.min(grid.rows - 1, row0 + ring); row++) {
      for (let col = Math.max(0, col0 - ring); col <= Math.min(grid.cols - 1, col0 + ring); col++) {
        if (Math.max(Math.abs(row - row0), Math.abs(col - col0)) !== ring || taken.has(row * grid.cols + col)) continue;
        const distance = Math.hypot((col - point.x) * cell.width, (row - point.y) * cell.height);
        if (distance < bestDistance) {
          best = { col, row };
          bestDistance = distance;
        }
      }
    }
  }
  return best;
}

// The forces spread a small store over tens of thousands of units and keep
// linked records close, so that a view fitted to show everything shows
// specks, or stacks where records are linked. The layout is kept as the
// starting point: it is stretched, axis by axis, over a grid of card cells
// in the canvas's proportions, and each record takes the free cell nearest
// to its place, those nearest the middle first. Who is left of whom and
// who is near whom stay; a pile of linked records opens into a patch of
// neighbouring cards; no card can cover another. Answers the cards' top
// left corners.
export function placeOnGrid(points: readonly Point[], aspect: number, cell = CARD_CELL): Point[] {
  const n = points.length;
  if (n === 0) return [];
  const grid = gridShape(n, aspect, cell);
  const xs = points.map((point) => point.x);
  const ys = points.map((point) => point.y);
  const minX = Math.min(...xs);
  const minY = Math.min(...ys);
  const spanX = Math.max(...xs) - minX;
  const spanY = Math.max(...ys) - minY;
  const toGrid = (value: number, min: number, span: number, size: number) => (span > 1e-9 ? ((value - min) / span) * (size - 1) : (size - 1) / 2);
  const inCells = points.map((point) => ({ x: toGrid(point.x, minX, spanX, grid.cols), y: toGrid(point.y, minY, spanY, grid.rows) }));
  const middle = { x: (grid.cols - 1) / 2, y: (grid.rows - 1) / 2 };
  const reach = (point: Point) => Math.hypot((point.x - middle.x) * cell.width, (point.y - middle.y) * cell.height);
  const order = inCells.map((point, i) => ({ i, reach: reach(point) })).sort((a, b) => a.reach - b.reach || a.i - b.i);
  const taken = new Set<number>();
  const placed: Point[] = points.map(() => ({ x: 0, y: 0 }));
  for (const { i } of order) {
    const { col, row } = nearestFreeCell(inCells[i] ?? middle, taken, grid, cell);
    taken.add(row * grid.cols + col);
    placed[i] = { x: col * cell.width, y: row * cell.height };
  }
  return placed;
}

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

const boundsOf = (boxes: readonly Box[]) => ({
  left: Math.min(...boxes.map((box) => box.x)),
  top: Math.min(...boxes.map((box) => box.y)),
  right: Math.max(...boxes.map((box) => box.x + box.width)),
  bottom: Math.max(...boxes.map((box) => box.y + box.height)),
});

// Room left between the user's own nodes and the graph.
export const GRAPH_GAP = 240;

// Cards placed at `points` (their top left corners) moved as one block: to
// the right of the user's own nodes and level with them, or around the
// origin when there are none, so that no card lands on the user's notes.
export function besideOwnNodes(points: readonly Point[], own: readonly Box[], card = CARD_SIZE): Point[] {
  if (points.length === 0) return [];
  const graph = boundsOf(points.map((point) => ({ ...point, ...card })));
  const middleY = (graph.top + graph.bottom) / 2;
  let dx = -(graph.left + graph.right) / 2;
  let dy = -middleY;
  if (own.length > 0) {
    const mine = boundsOf(own);
    dx = mine.right + GRAPH_GAP - graph.left;
    dy = (mine.top + mine.bottom) / 2 - middleY;
  }
  return points.map((point) => ({ x: point.x + dx, y: point.y + dy }));
}

// Random numbers in [0, 1) from a seed (mulberry32): the layout draws them
// only for records on one spot, and the same store then opens the same way.
export function seededRandom(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// The page's draws: the same for every opening.
export const layoutRandom = (): (() => number) => seededRandom(1);
