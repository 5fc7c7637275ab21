// The header of a column beside the canvas: a brain, a title, a close button.
import { Brain, X } from 'lucide-react';
import { texts } from './texts';

export function PanelHeader({ title, onClose }: { title: string; onClose: () => void }) {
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
