import type { ReactNode } from 'react';

export function Card({ title, line, children }: { title?: string; line?: string; children?: ReactNode }) {
  return (
    <section className="flex flex-col gap-4 rounded-xl border border-border bg-card p-5 text-card-foreground shadow-sm">
      {(title !== undefined || line !== undefined) && (
        <div className="flex flex-col gap-1">
          {title !== undefined && <h2 className="text-base font-semibold">{title}</h2>}
          {line !== undefined && <p className="text-sm text-muted-foreground">{line}</p>}
        </div>
      )}
      {children}
    </section>
  );
}

export const outlinedButton =
  'flex items-center justify-center gap-1.5 rounded-lg border border-border px-3 py-1.5 text-sm font-medium hover:bg-muted disabled:opacity-50';
export const primaryButton =
  'brand-gradient flex items-center justify-center gap-1.5 rounded-lg px-3 py-1.5 text-sm font-medium text-white disabled:opacity-50';
export const fieldClass =
  'w-full rounded-lg border border-input bg-background px-3 py-2 text-sm outline-none focus:border-primary/60';
