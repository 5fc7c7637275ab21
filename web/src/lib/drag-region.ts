// Parts of a window that move it when dragged (header strips, the meeting
// pill). Presses on buttons, fields and links keep their own meaning.
import type { MouseEvent } from 'react';
import { startDrag } from '../ipc';

const interactive = 'button, a, input, textarea, select, [role="button"], [data-no-drag]';

function startWindowDrag(event: MouseEvent<HTMLElement>): void {
  if (event.button !== 0) return;
  if (event.target instanceof Element && event.target.closest(interactive) !== null) return;
  event.preventDefault();
  startDrag().catch(() => undefined);
}

export const dragRegion = { onMouseDown: startWindowDrag, 'data-drag-region': '' } as const;
