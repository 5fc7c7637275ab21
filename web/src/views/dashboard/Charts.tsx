// The dashboard's two charts: memories a day and memories by type, drawn as
// SVG. Each tells about one bar or slice at a time in a tooltip, under the
// pointer or, with the chart focused, chosen by the arrow keys (Enter hides
// and shows it again).
import { useCallback, useLayoutEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import type { DashboardStats } from '../../lib/types';
import { tooltipTitle, weekdayLabel } from './activity';
import {
  bandAt,
  bandIndexAt,
  barShare,
  labelEvery,
  plotArea,
  ringSlicePath,
  roundedTopBar,
  sliceMiddle,
  slicesOf,
  tooltipCorner,
  wholeTicks,
  yLabelGap,
  type PlotArea,
  type Point,
  type Size,
} from './chart-geometry';
import { dashboardType, sliceColor } from './dashboard-styles';
import { texts } from './texts';

const activityHeight = 200;
const ringHeight = 160;
const innerRadius = 40;
const outerRadius = 70;
const sliceGap = 2;
const barRadius = 6;
// Room a weekday label needs beside the next ("Wed" in 11-pixel text).
const weekdayRoom = 24;
const labelGap = 5;

const axisFontSize = 11;
const axisText = { fontSize: axisFontSize, fill: 'hsl(var(--muted-foreground))' };

// How wide a label is drawn in the page's font at the axis's size; an
// estimate where the page cannot measure text.
let measuring: CanvasRenderingContext2D | null | undefined;
function labelWidth(label: string): number {
  measuring ??= typeof document === 'undefined' ? null : document.createElement('canvas').getContext('2d');
  const context = measuring;
  if (context === null) return label.length * axisFontSize * 0.6;
  context.font = `${axisFontSize}px ${getComputedStyle(document.body).fontFamily}`;
  return context.measureText(label).width;
}
const tooltipStyle = {
  background: 'hsl(var(--popover))',
  border: '1px solid hsl(var(--border))',
  borderRadius: 8,
  color: 'hsl(var(--popover-foreground))',
  fontSize: 12,
};

// The width the chart's box is given, followed as the page resizes.
function useWidth<T extends HTMLElement>() {
  const box = useRef<T>(null);
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const element = box.current;
    if (element === null) return;
    const measure = () => setWidth(element.getBoundingClientRect().width);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return [box, width] as const;
}

interface Shown {
  index: number;
  at: Point;
}

// Which bar or slice the tooltip tells about, from the pointer or the keys.
function useChartTooltip(count: number, anchorOf: (index: number) => Point) {
  const [shown, setShown] = useState<Shown | null>(null);
  const keyIndex = useRef(0);
  const showKeyed = (index: number) => {
    keyIndex.current = index;
    setShown({ index, at: anchorOf(index) });
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (count === 0) return;
    const current = Math.min(keyIndex.current, count - 1);
    if (event.key === 'ArrowRight' || event.key === 'ArrowLeft') {
      event.preventDefault();
      const step = event.key === 'ArrowRight' ? 1 : -1;
      showKeyed(Math.max(0, Math.min(count - 1, current + step)));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      if (shown === null) showKeyed(current);
      else setShown(null);
    }
  };
  return {
    shown: shown !== null && shown.index < count ? shown : null,
    point: useCallback((index: number, at: Point) => setShown({ index, at }), []),
    leave: useCallback(() => setShown(null), []),
    keys: {
      tabIndex: 0,
      onKeyDown,
      onFocus: () => count > 0 && showKeyed(Math.min(keyIndex.current, count - 1)),
      onBlur: () => setShown(null),
    },
  };
}

function pointerIn(event: MouseEvent<Element>): Point {
  const box = event.currentTarget.closest('svg')?.getBoundingClientRect();
  return { x: event.clientX - (box?.left ?? 0), y: event.clientY - (box?.top ?? 0) };
}

interface TooltipProps {
  at: Point;
  area: PlotArea;
  title?: string;
  name: string;
  value: number;
  color: string;
}

function ChartTooltip({ at, area, title, name, value, color }: TooltipProps) {
  const box = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState<Size | null>(null);
  useLayoutEffect(() => {
    const element = box.current;
    if (element === null) return;
    const { offsetWidth: width, offsetHeight: height } = element;
    if (size === null || size.width !== width || size.height !== height) setSize({ width, height });
  }, [size, title, name, value]);
  const corner = size === null ? null : tooltipCorner(at, size, area);
  return (
    <div
      ref={box}
      data-testid="chart-tooltip"
      className="pointer-events-none absolute left-0 top-0 z-10 whitespace-nowrap p-2.5"
      style={{ ...tooltipStyle, visibility: corner === null ? 'hidden' : 'visible', transform: corner === null ? undefined : `translate(${corner.x}px, ${corner.y}px)` }}
    >
      {title !== undefined && <p className="m-0">{title}</p>}
      {/* The series' colour on a swatch: as the text's colour it would not read on the popover. */}
      <p className="m-0 flex items-center gap-1.5 py-1">
        <span aria-hidden className="h-2.5 w-2.5 shrink-0 rounded-sm" style={{ backgroundColor: color }} />
        {name} : {value}
      </p>
    </div>
  );
}

export function ActivityChart({ days }: { days: DashboardStats['daily_activity'] }) {
  const [box, width] = useWidth<HTMLDivElement>();
  const size = { width, height: activityHeight };
  const ticks = wholeTicks(Math.max(0, ...days.map((day) => day.count)));
  const plot = plotArea(size, Math.max(...ticks.map((tick) => labelWidth(String(tick)))));
  const highest = ticks.at(-1) || 1;
  const yOf = (value: number) => plot.top + plot.height * (1 - value / highest);
  const bottom = plot.top + plot.height;
  const band = (index: number) => bandAt(plot, days.length, index);
  const tooltip = useChartTooltip(days.length, (index) => ({ x: band(index).centre, y: plot.top + plot.height / 2 }));
  const every = labelEvery(band(0).width, weekdayRoom + labelGap);
  const shownDay = tooltip.shown === null ? null : days[tooltip.shown.index];

  const onMove = (event: MouseEvent<SVGSVGElement>) => {
    const at = pointerIn(event);
    const index = at.y >= plot.top && at.y <= bottom ? bandIndexAt(plot, days.length, at.x) : null;
    if (index === null) tooltip.leave();
    // Level with the pointer, beside the middle of its day.
    else tooltip.point(index, { x: band(index).centre, y: at.y });
  };

  return (
    <div ref={box} data-testid="activity-chart" className="relative h-[200px] w-full">
      {width > 0 && (
        <svg width={width} height={activityHeight} role="application" aria-label={texts.activity} onMouseMove={onMove} onMouseLeave={tooltip.leave} {...tooltip.keys}>
          {tooltip.shown !== null && (
            <rect
              data-testid="activity-cursor"
              x={band(tooltip.shown.index).start}
              y={plot.top}
              width={band(tooltip.shown.index).width}
              height={plot.height}
              fill="hsl(var(--muted))"
              stroke="#ccc"
            />
          )}
          {ticks.map((tick) => (
            <text key={tick} data-testid="activity-tick" x={plot.left - yLabelGap} y={yOf(tick)} textAnchor="end" dominantBaseline="central" {...axisText}>
              {tick}
            </text>
          ))}
          {days.map((day, index) => {
            const { start, width: bandWidth, centre } = band(index);
            const barWidth = bandWidth * barShare;
            return (
              <g key={day.date}>
                <path data-testid="activity-bar" d={roundedTopBar(start + (bandWidth - barWidth) / 2, yOf(day.count), barWidth, bottom, barRadius)} fill="hsl(var(--primary))" />
                {(days.length - 1 - index) % every === 0 && (
                  <text data-testid="activity-day" x={centre} y={bottom + 8} textAnchor="middle" dominantBaseline="hanging" {...axisText}>
                    {weekdayLabel(day.date)}
                  </text>
                )}
              </g>
            );
          })}
        </svg>
      )}
      {tooltip.shown !== null && shownDay !== undefined && shownDay !== null && (
        <ChartTooltip at={tooltip.shown.at} area={plot} title={tooltipTitle(shownDay.date)} name={texts.seriesName} value={shownDay.count} color="hsl(var(--primary))" />
      )}
    </div>
  );
}

export function TypeChart({ counts }: { counts: DashboardStats['type_counts'] }) {
  const [box, width] = useWidth<HTMLDivElement>();
  const slices = counts.map(({ record_type, count }) => ({ name: dashboardType(record_type).label, value: count }));
  const angles = slicesOf(
    slices.map((slice) => slice.value),
    sliceGap,
  );
  const centre = { x: width / 2, y: ringHeight / 2 };
  // The tooltip stands by the middle of its slice, wherever the pointer is on it.
  const middleOf = (index: number) => {
    const angle = angles[index];
    return angle === null || angle === undefined ? centre : sliceMiddle(centre, innerRadius, outerRadius, angle);
  };
  const tooltip = useChartTooltip(slices.length, middleOf);
  const shownSlice = tooltip.shown === null ? undefined : slices[tooltip.shown.index];
  return (
    <div className="flex flex-col gap-3">
      <div ref={box} data-testid="type-chart" className="relative h-[160px] w-full">
        {width > 0 && (
          <svg width={width} height={ringHeight} role="application" aria-label={texts.memoryTypes} {...tooltip.keys}>
            {slices.map((slice, position) => {
              const angle = angles[position];
              if (angle === null || angle === undefined) return null;
              return (
                <path
                  key={`${slice.name}-${position}`}
                  data-testid="type-slice"
                  d={ringSlicePath(centre, innerRadius, outerRadius, angle)}
                  fill={sliceColor(position)}
                  onMouseEnter={() => tooltip.point(position, middleOf(position))}
                  onMouseLeave={tooltip.leave}
                />
              );
            })}
          </svg>
        )}
        {tooltip.shown !== null && shownSlice !== undefined && (
          <ChartTooltip at={tooltip.shown.at} area={{ left: 0, top: 0, width, height: ringHeight }} name={shownSlice.name} value={shownSlice.value} color={sliceColor(tooltip.shown.index)} />
        )}
      </div>
      <ul className="flex flex-wrap gap-x-3 gap-y-1 text-xs text-muted-foreground">
        {slices.map((slice, position) => (
          <li key={`${slice.name}-${position}`} className="flex min-w-0 items-center gap-1.5">
            <span className="h-2 w-2 shrink-0 rounded-full" style={{ backgroundColor: sliceColor(position) }} />
            <span className="truncate">{slice.name}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}
