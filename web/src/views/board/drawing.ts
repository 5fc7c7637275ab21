// A freehand stroke as a drawing node. Points come in canvas units, so the
// zoom does not change a stroke's size; the path is relative to the
// stroke's box, which includes half the pen on every side, so strokes in
// any direction stay whole.
import type { Point } from './layout';

export const STROKE_COLOR = '#1a1a1a';
export const STROKE_WIDTH = 2;

export interface Drawing {
  position: Point;
  width: number;
  height: number;
  path: string;
}

export function strokePath(points: readonly Point[]): string {
  return points.map((point, i) => `${i === 0 ? 'M' : 'L'} ${point.x} ${point.y}`).join(' ');
}

export function strokeToDrawing(points: readonly Point[], strokeWidth = STROKE_WIDTH): Drawing | null {
  if (points.length <= 2) return null;
  const half = strokeWidth / 2;
  const left = Math.min(...points.map((point) => point.x)) - half;
  const top = Math.min(...points.map((point) => point.y)) - half;
  const right = Math.max(...points.map((point) => point.x)) + half;
  const bottom = Math.max(...points.map((point) => point.y)) + half;
  return {
    position: { x: left, y: top },
    width: right - left,
    height: bottom - top,
    path: strokePath(points.map((point) => ({ x: point.x - left, y: point.y - top }))),
  };
}
