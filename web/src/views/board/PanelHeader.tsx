// A column beside the canvas: a header with a brain, a title and a close
// button over the column's own content.
import { Brain, X } from 'lucide-react';
import type { KeyboardEvent, ReactNode } from 'react';
import { usePanelFocus } from '../../lib/keyboard';
import { texts } from './texts';

function PanelHeader({ title, onClose }: { title: string; onClose: () => void }) {
  return (
    <div className="flex items-center justify-between border-b px-3 py-2.5">
      <span className="flex items-center gap-1.5 text-sm font-semibold">
        <Brain className="h-4 w-4 text-primary" />
        {title}
      </span>
      <button type="button" aria-label={texts.close} onClick={onClose} className="rounded p-0.5 hover:bg-muted">
        <X className="h-4 w-4" />
      </button>
    </div>
  );
}

// The column takes the focus when it opens: it comes after every card of
// the canvas in the Tab order, and a card opened from the keyboard is read
// next. It gives the focus back when it closes. Escape anywhere in it
// closes it and goes no further (it would choose the Select tool as well).
export function SideColumn({ title, onClose, testId, className, children }: { title: string; onClose: () => void; testId: string; className: string; children: ReactNode }) {
  const column = usePanelFocus<HTMLElement>(true);
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'Escape') return;
    event.stopPropagation();
    onClose();
  };
  return (
    <aside
      ref={column}
      tabIndex={-1}
      aria-label={title}
      onKeyDown={onKeyDown}
      data-testid={testId}
      className={`flex shrink-0 flex-col border-l bg-background text-foreground outline-none ${className}`}
    >
      <PanelHeader title={title} onClose={onClose} />
      {children}
    </aside>
  );
}
