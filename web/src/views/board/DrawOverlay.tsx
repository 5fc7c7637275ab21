// The freehand tool's overlay: a stroke is drawn live in screen pixels and
// handed over in canvas units when the button is released.
import { useReactFlow } from '@xyflow/react';
import { useRef, useState, type PointerEvent } from 'react';
import { STROKE_COLOR, STROKE_WIDTH } from './drawing';
import type { Point } from './layout';

export function DrawOverlay({ onStroke }: { onStroke: (points: Point[]) => void }) {
  const { screenToFlowPosition } = useReactFlow();
  const [screen, setScreen] = useState<Point[]>([]);
  const canvasPoints = useRef<Point[] | null>(null);
  const box = useRef<HTMLDivElement>(null);

  const local = (event: PointerEvent): Point => {
    const rect = box.current?.getBoundingClientRect();
    return { x: event.clientX - (rect?.left ?? 0), y: event.clientY - (rect?.top ?? 0) };
  };
  const add = (event: PointerEvent) => {
    canvasPoints.current?.push(screenToFlowPosition({ x: event.clientX, y: event.clientY }));
    setScreen((points) => [...points, local(event)]);
  };

  return (
    <div
      ref={box}
      data-testid="draw-overlay"
      className="absolute inset-0 z-[5] cursor-crosshair"
      onPointerDown={(event) => {
        event.currentTarget.setPointerCapture(event.pointerId);
        canvasPoints.current = [];
        setScreen([]);
        add(event);
      }}
      onPointerMove={(event) => {
        if (canvasPoints.current !== null) add(event);
      }}
      onPointerUp={() => {
        const points = canvasPoints.current;
        canvasPoints.current = null;
        setScreen([]);
        if (points !== null) onStroke(points);
      }}
    >
      {screen.length > 0 && (
        <svg className="pointer-events-none absolute inset-0 h-full w-full">
          <polyline
            points={screen.map((point) => `${point.x},${point.y}`).join(' ')}
            fill="none"
            stroke={STROKE_COLOR}
            strokeWidth={STROKE_WIDTH}
            strokeLinecap="round"
            strokeLinejoin="round"
          />
        </svg>
      )}
    </div>
  );
}
