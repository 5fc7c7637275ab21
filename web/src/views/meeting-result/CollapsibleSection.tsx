import { useState, type ComponentType, type ReactNode } from 'react';
import { ChevronDown, ChevronRight } from 'lucide-react';

export function CollapsibleSection({
  title,
  icon: Icon,
  colour,
  initiallyOpen = true,
  children,
}: {
  title: string;
  icon: ComponentType<{ className?: string }>;
  colour: string;
  initiallyOpen?: boolean;
  children: ReactNode;
}) {
  const [open, setOpen] = useState(initiallyOpen);
  const Chevron = open ? ChevronDown : ChevronRight;
  return (
    <section className="rounded-lg border border-gray-100">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="flex w-full items-center gap-2 px-3 py-2 text-left text-sm font-medium"
      >
        <Icon className={`h-4 w-4 ${colour}`} />
        <span className="flex-1">{title}</span>
        <Chevron className="h-4 w-4 text-gray-500" />
      </button>
      {open && <div className="px-3 pb-3 text-sm text-gray-700">{children}</div>}
    </section>
  );
}
