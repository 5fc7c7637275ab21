// What the board says when the store could not read or keep it.
import { AlertTriangle, RotateCw } from 'lucide-react';
import { texts } from './texts';

export function BoardLoadFailed({ error, retry }: { error: string; retry: () => void }) {
  return (
    <div role="alert" className="flex h-full w-full flex-col items-center justify-center gap-3 p-6 text-center">
      <AlertTriangle aria-hidden className="h-8 w-8 text-destructive" />
      <p className="text-sm font-medium text-foreground">{texts.loadFailed}</p>
      <p className="max-w-md break-words text-sm text-muted-foreground">{error}</p>
      <p className="max-w-md text-xs text-muted-foreground">{texts.loadFailedHint}</p>
      <button
        type="button"
        onClick={retry}
        className="mt-1 inline-flex items-center gap-2 rounded-md border px-3 py-1.5 text-sm font-medium hover:bg-muted"
      >
        <RotateCw aria-hidden className="h-4 w-4" />
        {texts.tryAgain}
      </button>
    </div>
  );
}

export function BoardSaveFailed({ error, saveNow }: { error: string; saveNow: () => void }) {
  return (
    <div
      role="alert"
      data-testid="board-save-failed"
      className="absolute left-1/2 top-14 z-30 flex max-w-[min(32rem,calc(100%-2rem))] -translate-x-1/2 items-start gap-2 rounded-lg border border-destructive/40 bg-background px-3 py-2 text-sm shadow-md"
    >
      <AlertTriangle aria-hidden className="mt-0.5 h-4 w-4 shrink-0 text-destructive" />
      <div className="min-w-0">
        <p className="font-medium text-foreground">{texts.saveFailed}</p>
        <p className="break-words text-muted-foreground">{error}</p>
        <p className="text-xs text-muted-foreground">{texts.saveFailedHint}</p>
      </div>
      <button type="button" onClick={saveNow} className="shrink-0 rounded-md border px-2 py-1 text-xs font-medium hover:bg-muted">
        {texts.saveAgain}
      </button>
    </div>
  );
}
