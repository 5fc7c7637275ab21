import { Loader2 } from 'lucide-react';

export function Spinner({ className = 'h-5 w-5' }: { className?: string }) {
  return <Loader2 aria-label="Loading" className={`animate-spin text-muted-foreground ${className}`} />;
}

export function CentredSpinner() {
  return (
    <div className="flex h-full w-full items-center justify-center">
      <Spinner className="h-6 w-6" />
    </div>
  );
}

// Where a page's list will show once it has loaded.
export function ListSpinner() {
  return (
    <div className="flex justify-center py-16">
      <Spinner className="h-6 w-6" />
    </div>
  );
}
