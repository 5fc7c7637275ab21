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

// About one card and its margin per record, in canvas units: a card is up
// to 220 units wide and about 90 high.
export const CARD_CELL = { width: 180, height: 130 };

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

// The forces spread a small store over tens of thousands of units, which
// the first view, fitted to show everything, would shrink to specks. The
// placement is kept and only stretched or shrunk, axis by axis, to about
// one card cell per record in the canvas's own proportions, so that the
// fitted view shows cards at a readable size.
export function fitToCanvas(points: readonly Point[], aspect: number): Point[] {
  if (points.length < 2) return points.map((point) => ({ ...point }));
  const ratio = clamp(Number.isFinite(aspect) ? aspect : 1, 0.5, 3);
  const area = points.length * CARD_CELL.width * CARD_CELL.height;
  const width = Math.sqrt(area * ratio);
  const height = Math.sqrt(area / ratio);
  const xs = points.map((point) => point.x);
  const ys = points.map((point) => point.y);
  const minX = Math.min(...xs);
  const minY = Math.min(...ys);
  const spanX = Math.max(...xs) - minX;
  const spanY = Math.max(...ys) - minY;
  // Records in one line keep that line: the flat axis takes the other's scale.
  const scaleX = spanX > 1 ? width / spanX : height / Math.max(spanY, 1);
  const scaleY = spanY > 1 ? height / spanY : scaleX;
  return points.map((point) => ({ x: (point.x - minX) * scaleX - width / 2, y: (point.y - minY) * scaleY - height / 2 }));
}
