// What the board says when the store could not read or keep it.
import { AlertTriangle } from 'lucide-react';
import { LoadError } from '../../components/LoadError';
import { asSentence } from '../../lib/error-text';
import { texts } from './texts';

export function BoardLoadFailed({ error, retry }: { error: string; retry: () => void }) {
  const message = [texts.loadFailed, asSentence(error), texts.loadFailedHint].filter((sentence) => sentence !== '').join(' ');
  return (
    <div className="flex h-full w-full items-center justify-center p-6">
      <div className="w-full max-w-md">
        <LoadError message={message} onRetry={retry} />
      </div>
    </div>
  );
}

export function BoardSaveFailed({ error, saveNow }: { error: string; saveNow: () => void }) {
  return (
    <div
      role="alert"
      data-testid="board-save-failed"
      className="pointer-events-auto mx-auto flex max-w-[min(32rem,100%)] shrink-0 items-start gap-2 rounded-lg border border-destructive/40 bg-background px-3 py-2 text-sm shadow-md"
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
