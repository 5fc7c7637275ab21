// Where the dashboard's charts draw: the activity bars on whole-number
// ticks, the slices of the types' ring, and a tooltip kept inside its chart.

export interface Point {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

// Five whole-number ticks from 0 with a step that reads easily (1, 2, 3, 5,
// 10, 25 ...), the last at or above the largest value.
export function wholeTicks(largest: number, count = 5): number[] {
  const rough = largest / (count - 1);
  let step = 1;
  if (rough > 0) {
    const digits = Math.floor(Math.log10(rough)) + 1;
    const magnitude = 10 ** digits;
    const unit = digits === 1 ? 0.1 : 0.05;
    // The small allowance keeps a ratio like 2.2500000001 from rounding up.
    step = Math.max(1, Math.ceil(Math.ceil(rough / magnitude / unit - 1e-9) * unit * magnitude - 1e-9));
  }
  return Array.from({ length: count }, (_, index) => index * step);
}

export interface PlotArea {
  left: number;
  top: number;
  width: number;
  height: number;
}

// Around the bars: the vertical axis's labels on the left, the weekdays below.
const margin = 5;
const yAxisWidth = 24;
const xAxisHeight = 30;
// Between a vertical axis label's end and the bars.
export const yLabelGap = 8;

// The vertical axis is 24 pixels wide, and wider when its longest label
// (`yLabelWidth` pixels) needs more: a count of 1,000 and over would
// otherwise lose its first digit past the chart's edge.
export function plotArea(size: Size, yLabelWidth = 0): PlotArea {
  const left = Math.max(margin + yAxisWidth, Math.ceil(yLabelWidth) + yLabelGap + 1);
  return {
    left,
    top: margin,
    width: Math.max(0, size.width - left - margin),
    height: Math.max(0, size.height - 2 * margin - xAxisHeight),
  };
}

export interface Band {
  start: number;
  width: number;
  centre: number;
}

// One band a day across the plot; a bar fills the middle half of its band.
export function bandAt(plot: PlotArea, count: number, index: number): Band {
  const width = count > 0 ? plot.width / count : 0;
  const start = plot.left + index * width;
  return { start, width, centre: start + width / 2 };
}

export const barShare = 0.5;

export function bandIndexAt(plot: PlotArea, count: number, x: number): number | null {
  if (count === 0 || plot.width === 0 || x < plot.left || x > plot.left + plot.width) return null;
  return Math.min(count - 1, Math.floor(((x - plot.left) / plot.width) * count));
}

// Every how many bands a weekday label is written, so that labels never
// touch; counted from the last, which is always written.
export function labelEvery(bandWidth: number, labelWidth: number): number {
  return bandWidth <= 0 ? 1 : Math.max(1, Math.ceil(labelWidth / bandWidth));
}

// A bar standing on `bottom` with its two top corners rounded.
export function roundedTopBar(x: number, top: number, width: number, bottom: number, radius: number): string {
  const height = bottom - top;
  if (width <= 0 || height <= 0) return '';
  const r = Math.min(radius, width / 2, height);
  return [
    `M${x},${bottom}`,
    `L${x},${top + r}`,
    `A${r},${r},0,0,1,${x + r},${top}`,
    `L${x + width - r},${top}`,
    `A${r},${r},0,0,1,${x + width},${top + r}`,
    `L${x + width},${bottom}`,
    'Z',
  ].join('');
}

export interface Slice {
  // Degrees, counted anticlockwise from three o'clock.
  startAngle: number;
  endAngle: number;
}

// Slices in the order given, the first from three o'clock going
// anticlockwise, with `gap` degrees between each two (and between the last
// and the first); values of 0 get no slice and no gap.
export function slicesOf(values: readonly number[], gap: number): (Slice | null)[] {
  const shown = values.filter((value) => value > 0);
  const total = shown.reduce((sum, value) => sum + value, 0);
  if (total === 0) return values.map(() => null);
  const sweep = 360 - gap * shown.length;
  let next = 0;
  return values.map((value) => {
    if (value <= 0) return null;
    const slice = { startAngle: next, endAngle: next + (value / total) * sweep };
    next = slice.endAngle + gap;
    return slice;
  });
}

export function pointAt(centre: Point, radius: number, angle: number): Point {
  const radians = (angle * Math.PI) / 180;
  return { x: centre.x + radius * Math.cos(radians), y: centre.y - radius * Math.sin(radians) };
}

// The slice of a ring between two radii.
export function ringSlicePath(centre: Point, inner: number, outer: number, slice: Slice): string {
  const large = slice.endAngle - slice.startAngle > 180 ? 1 : 0;
  const outerStart = pointAt(centre, outer, slice.startAngle);
  const outerEnd = pointAt(centre, outer, slice.endAngle);
  const innerEnd = pointAt(centre, inner, slice.endAngle);
  const innerStart = pointAt(centre, inner, slice.startAngle);
  return [
    `M${outerStart.x},${outerStart.y}`,
    `A${outer},${outer},0,${large},0,${outerEnd.x},${outerEnd.y}`,
    `L${innerEnd.x},${innerEnd.y}`,
    `A${inner},${inner},0,${large},1,${innerStart.x},${innerStart.y}`,
    'Z',
  ].join('');
}

export function sliceMiddle(centre: Point, inner: number, outer: number, slice: Slice): Point {
  return pointAt(centre, (inner + outer) / 2, (slice.startAngle + slice.endAngle) / 2);
}

// The tooltip's top left corner: below and to the right of the point it
// tells about, turned to the other side where it would leave the area it
// belongs to, and never outside it.
export const tooltipOffset = 10;

export function tooltipCorner(at: Point, tooltip: Size, area: PlotArea): Point {
  const along = (position: number, length: number, start: number, room: number) => {
    const after = position + tooltipOffset;
    const chosen = after + length > start + room ? position - length - tooltipOffset : after;
    return Math.max(start, Math.min(chosen, start + room - length));
  };
  return { x: along(at.x, tooltip.width, area.left, area.width), y: along(at.y, tooltip.height, area.top, area.height) };
}
