// A load that failed, said so, with a way to try again: an empty page would
// tell the user there is nothing, which is not what happened.
import { RefreshCw } from 'lucide-react';

export const tryAgain = 'Try again';

export function LoadError({ message, onRetry }: { message: string; onRetry: () => void }) {
  return (
    <div
      role="alert"
      data-testid="load-error"
      className="flex flex-wrap items-center justify-between gap-3 rounded-lg border border-red-500/30 bg-red-500/10 px-4 py-3 text-sm text-red-700 dark:text-red-300"
    >
      <span>{message}</span>
      <button
        type="button"
        onClick={onRetry}
        className="flex items-center gap-1.5 rounded-md border border-red-500/40 px-3 py-1 font-medium hover:bg-red-500/10"
      >
        <RefreshCw className="h-3.5 w-3.5" />
        {tryAgain}
      </button>
    </div>
  );
}
