import { describe, expect, test } from 'vitest';
import { bandIndexAt, labelEvery, plotArea, pointAt, ringSlicePath, roundedTopBar, slicesOf, tooltipCorner, wholeTicks } from './chart-geometry';

describe('wholeTicks', () => {
  test.each([
    [0, [0, 1, 2, 3, 4]],
    [1, [0, 1, 2, 3, 4]],
    [4, [0, 1, 2, 3, 4]],
    [5, [0, 2, 4, 6, 8]],
    [9, [0, 3, 6, 9, 12]],
    [12, [0, 3, 6, 9, 12]],
    [13, [0, 4, 8, 12, 16]],
    [100, [0, 25, 50, 75, 100]],
    [1234, [0, 350, 700, 1050, 1400]],
  ])('largest %i gives %j', (largest, ticks) => {
    expect(wholeTicks(largest)).toEqual(ticks);
  });
});

describe('the activity plot', () => {
  const plot = plotArea({ width: 529, height: 200 });

  test('leaves room for both axes', () => {
    expect(plot).toEqual({ left: 29, top: 5, width: 495, height: 160 });
  });

  // Labels end 8 pixels before the bars and start inside the chart.
  test.each([
    [0, 29],
    [20, 29],
    [24.5, 34],
    [31, 40],
  ])('a longest label %f pixels wide puts the bars at %i', (label, left) => {
    const wider = plotArea({ width: 529, height: 200 }, label);
    expect(wider.left).toBe(left);
    expect(wider.left - 8 - label).toBeGreaterThanOrEqual(0);
    expect(wider.width).toBe(529 - left - 5);
  });

  test('finds the day under the pointer, and none beside the plot', () => {
    expect([28, 29, 127, 128, 524, 525].map((x) => bandIndexAt(plot, 5, x))).toEqual([null, 0, 0, 1, 4, null]);
    expect(bandIndexAt(plot, 0, 100)).toBeNull();
  });

  test('writes every label that has room, else every second or third counted from the last', () => {
    expect([40, 29, 20, 10].map((band) => labelEvery(band, 29))).toEqual([1, 1, 2, 3]);
  });

  test('rounds a bar no more than it is high or half wide', () => {
    expect(roundedTopBar(0, 100, 20, 160, 6)).toBe('M0,160L0,106A6,6,0,0,1,6,100L14,100A6,6,0,0,1,20,106L20,160Z');
    expect(roundedTopBar(0, 157, 20, 160, 6)).toBe('M0,160L0,160A3,3,0,0,1,3,157L17,157A3,3,0,0,1,20,160L20,160Z');
    expect(roundedTopBar(0, 160, 20, 160, 6)).toBe('');
  });
});

describe('the ring', () => {
  test('starts at three o\'clock, keeps the order given and leaves a gap after every slice', () => {
    expect(slicesOf([1, 1, 1, 1, 1], 2)).toEqual([
      { startAngle: 0, endAngle: 70 },
      { startAngle: 72, endAngle: 142 },
      { startAngle: 144, endAngle: 214 },
      { startAngle: 216, endAngle: 286 },
      { startAngle: 288, endAngle: 358 },
    ]);
    expect(slicesOf([3, 0, 1], 2)).toEqual([{ startAngle: 0, endAngle: 267 }, null, { startAngle: 269, endAngle: 358 }]);
    expect(slicesOf([0, 0], 2)).toEqual([null, null]);
  });

  test('goes anticlockwise on screen, with the large arc for a slice past half the ring', () => {
    const centre = { x: 100, y: 80 };
    const top = pointAt(centre, 70, 90);
    expect(top.x).toBeCloseTo(100);
    expect(top.y).toBeCloseTo(10);
    const [small, large] = [{ startAngle: 0, endAngle: 90 }, { startAngle: 0, endAngle: 270 }].map((slice) => ringSlicePath(centre, 40, 70, slice));
    expect(small).toMatch(/^M170,80A70,70,0,0,0,/);
    expect(large).toMatch(/^M170,80A70,70,0,1,0,/);
    expect(large).toMatch(/A40,40,0,1,1,140,80Z$/);
  });
});

describe('tooltipCorner', () => {
  const area = { left: 29, top: 5, width: 495, height: 160 };
  const tooltip = { width: 120, height: 60 };
  test.each([
    ['below and to the right', { x: 100, y: 20 }, { x: 110, y: 30 }],
    ['to the left where the right has no room', { x: 450, y: 20 }, { x: 320, y: 30 }],
    ['above where below has no room', { x: 100, y: 140 }, { x: 110, y: 70 }],
    ['inside the area when neither side has room', { x: 30, y: 50 }, { x: 40, y: 60 }],
  ])('%s', (_, at, corner) => {
    expect(tooltipCorner(at, tooltip, area)).toEqual(corner);
  });

  test('never outside the area, even when wider than it', () => {
    expect(tooltipCorner({ x: 100, y: 20 }, { width: 600, height: 60 }, area)).toEqual({ x: 29, y: 30 });
  });
});
