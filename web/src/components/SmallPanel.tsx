// The frame of the small windows: a white, slightly see-through panel with a
// blurred background that fills its window, and the header strip that moves
// the window when dragged.
import type { KeyboardEvent, ReactNode } from 'react';
import { X } from 'lucide-react';
import { dragRegion } from '../lib/drag-region';

export const accent = '#4F46E5';

export function SmallPanel({ children, onKeyDown }: { children: ReactNode; onKeyDown?: (event: KeyboardEvent) => void }) {
  return (
    <div
      onKeyDown={onKeyDown}
      className="window-panel fixed inset-0 flex flex-col overflow-hidden rounded-xl border border-gray-200 bg-white/95 text-gray-900 shadow-2xl backdrop-blur-xl"
    >
      {children}
    </div>
  );
}

export function PanelHeader({ icon, title, onClose }: { icon: ReactNode; title: string; onClose: () => void }) {
  return (
    <div {...dragRegion} className="flex h-11 shrink-0 cursor-default items-center justify-between border-b border-gray-100 px-4">
      <div className="flex items-center gap-2">
        {icon}
        <span className="text-sm font-semibold">{title}</span>
      </div>
      <button type="button" aria-label="Close" onClick={onClose} className="rounded-md p-1 text-gray-600 hover:bg-gray-100 hover:text-gray-800">
        <X className="h-4 w-4" />
      </button>
    </div>
  );
}

export function AccentDot() {
  return <span className="h-2 w-2 rounded-full" style={{ backgroundColor: accent }} />;
}
