// Why something the user asked for did not happen, said where they asked.
import { AlertTriangle } from 'lucide-react';

export function FailureNote({ lead, reason }: { lead: string; reason: string }) {
  return (
    <p role="alert" className="flex items-start gap-1.5 text-sm text-destructive">
      <AlertTriangle aria-hidden className="mt-0.5 h-4 w-4 shrink-0" />
      <span className="min-w-0 break-words">
        {lead} {reason}
      </span>
    </p>
  );
}
