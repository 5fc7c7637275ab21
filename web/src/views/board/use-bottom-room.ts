// The height the canvas's bottom furniture (the toolbar, the zoom controls
// and the minimap) takes, so that the panels at the top end above it.
import { useEffect, useState, type RefObject } from 'react';

const FURNITURE = '[data-testid="board-toolbar"], .react-flow__controls, .react-flow__minimap';
// Room between a panel's lower edge and the highest piece of furniture.
const GAP = 8;

function roomOf(canvas: HTMLElement): number {
  const bottom = canvas.getBoundingClientRect().bottom;
  let top = bottom;
  for (const part of canvas.querySelectorAll(FURNITURE)) {
    const box = part.getBoundingClientRect();
    if (box.height > 0) top = Math.min(top, box.top);
  }
  return Math.max(0, bottom - top + GAP);
}

// Follows the canvas and each piece as they change size: the toolbar wraps
// on a narrow canvas and grows a row of swatches with some tools, and the
// minimap shrinks or gives way on a narrow canvas. Null until measured.
export function useBottomRoom(canvas: RefObject<HTMLElement | null>, shown: boolean): number | null {
  const [room, setRoom] = useState<number | null>(null);
  useEffect(() => {
    const box = canvas.current;
    if (!shown || box === null) return;
    const measure = () => setRoom(roomOf(box));
    const sizes = new ResizeObserver(measure);
    const watchParts = () => {
      sizes.disconnect();
      sizes.observe(box);
      for (const part of box.querySelectorAll(FURNITURE)) sizes.observe(part);
      measure();
    };
    // Pieces that come or go (the toolbar's and the canvas's own children)
    // are watched again.
    const parts = new MutationObserver(watchParts);
    parts.observe(box, { childList: true });
    const flow = box.querySelector('.react-flow');
    if (flow !== null) parts.observe(flow, { childList: true });
    watchParts();
    return () => {
      sizes.disconnect();
      parts.disconnect();
    };
  }, [canvas, shown]);
  return room;
}
