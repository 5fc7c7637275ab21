// One record as a card (grid view, project page) or a row (list view).
import { ArrowRight, MoreHorizontal, Tag, Trash2, X } from 'lucide-react';
import type { ReactNode } from 'react';
import { focusKey } from '../../lib/focus-return';
import { focusRing, openable, useDropDown } from '../../lib/keyboard';
import { recordTypeStyle } from '../../lib/record-type-styles';
import { format_relative_time, parse_tags } from '../../lib/records';
import type { MemoryRecord, Project } from '../../lib/types';
import { texts } from './texts';

function TypeBadge({ type }: { type: string }) {
  const style = recordTypeStyle(type);
  const Icon = style.icon;
  return (
    <div className="flex min-w-0 items-center gap-2">
      <span className={`flex h-7 w-7 shrink-0 items-center justify-center rounded-md ${style.tint}`}>
        <Icon className={`h-4 w-4 ${style.text}`} />
      </span>
      <span className={`truncate text-xs font-semibold uppercase tracking-wide ${style.text}`}>{style.label}</span>
    </div>
  );
}

function Confidence({ value }: { value: number | null }) {
  return value === null ? null : <span className="text-xs text-muted-foreground">{texts.percent(value)}</span>;
}

export function TagList({ tags, shown }: { tags: string[]; shown: number }) {
  if (tags.length === 0) return null;
  return (
    <div className="flex min-w-0 flex-wrap items-center gap-1">
      {tags.slice(0, shown).map((tag, index) => (
        <span key={index} className="flex max-w-full items-center gap-1 truncate rounded-full bg-muted px-2 py-0.5 text-xs text-muted-foreground">
          <Tag className="h-3 w-3 shrink-0" />
          <span className="truncate">{tag}</span>
        </span>
      ))}
      {tags.length > shown && <span className="text-xs text-muted-foreground">{texts.moreTags(tags.length - shown)}</span>}
    </div>
  );
}

interface CardMenuProps {
  projects: Project[];
  onAssign: (project: Project) => void;
  onDelete: () => void;
}

export function MemoryCardMenu({ projects, onAssign, onDelete }: CardMenuProps) {
  const { open, setOpen, box } = useDropDown<HTMLDivElement>();
  const choose = (action: () => void) => {
    setOpen(false);
    action();
  };
  return (
    <div ref={box} className="relative" onClick={(event) => event.stopPropagation()}>
      <button type="button" aria-label={texts.menu} className="rounded p-1 text-muted-foreground hover:bg-muted" onClick={() => setOpen(!open)}>
        <MoreHorizontal className="h-4 w-4" />
      </button>
      {open && (
        <>
          <div role="menu" className="absolute right-0 z-20 mt-1 w-52 rounded-md border bg-popover p-1 text-sm shadow-md">
            {projects.length > 0 && (
              <>
                <div className="px-2 py-1 text-xs font-medium text-muted-foreground">{texts.assignToProject}</div>
                {projects.map((project) => (
                  <button key={project.id} type="button" role="menuitem" className="flex w-full items-center gap-2 rounded px-2 py-1.5 text-left hover:bg-muted" onClick={() => choose(() => onAssign(project))}>
                    <span className="h-2.5 w-2.5 shrink-0 rounded-full" style={{ backgroundColor: project.color }} />
                    <span className="truncate">{project.name}</span>
                  </button>
                ))}
                <div className="my-1 border-t" />
              </>
            )}
            <button type="button" role="menuitem" className="flex w-full items-center gap-2 rounded px-2 py-1.5 text-left text-destructive hover:bg-muted" onClick={() => choose(onDelete)}>
              <Trash2 className="h-4 w-4" />
              {texts.deleteMemory}
            </button>
          </div>
        </>
      )}
    </div>
  );
}

interface MemoryCardProps {
  record: MemoryRecord;
  onOpen: () => void;
  // The memories page's menu, or the project page's own action.
  action: ReactNode;
}

export function MemoryCard({ record, onOpen, action }: MemoryCardProps) {
  const tags = parse_tags(record.tags);
  return (
    <div
      data-testid="memory-card"
      {...focusKey(record.id)}
      {...openable(onOpen)}
      className={`group flex min-w-0 cursor-pointer flex-col gap-3 rounded-xl border bg-card p-4 transition hover:shadow-md ${focusRing}`}
    >
      <div className="flex items-center justify-between gap-2">
        <TypeBadge type={record.type} />
        <div className="flex shrink-0 items-center gap-2">
          <Confidence value={record.confidence} />
          {action}
        </div>
      </div>
      <div className="min-w-0">
        <h3 className="line-clamp-2 break-words font-medium">{record.title}</h3>
        {record.summary && <p className="mt-1 line-clamp-2 break-words text-sm text-muted-foreground">{record.summary}</p>}
      </div>
      <TagList tags={tags} shown={3} />
      <div className="mt-auto flex items-center justify-between text-xs text-muted-foreground">
        <span>{format_relative_time(record.created_at, 'weeks')}</span>
        <span className="flex items-center gap-1 text-primary">
          {texts.open}
          <ArrowRight className="h-3 w-3" />
        </span>
      </div>
    </div>
  );
}

export function RemoveButton({ label, onRemove }: { label: string; onRemove: () => void }) {
  return (
    <button
      type="button"
      aria-label={label}
      className="rounded p-1 text-muted-foreground opacity-0 hover:bg-muted hover:text-destructive group-hover:opacity-100 focus:opacity-100"
      onClick={(event) => {
        event.stopPropagation();
        onRemove();
      }}
    >
      <X className="h-4 w-4" />
    </button>
  );
}

interface MemoryRowProps {
  record: MemoryRecord;
  onOpen: () => void;
  onDelete: () => void;
}

export function MemoryRow({ record, onOpen, onDelete }: MemoryRowProps) {
  const tags = parse_tags(record.tags);
  return (
    <div
      data-testid="memory-row"
      {...focusKey(record.id)}
      {...openable(onOpen)}
      className={`group flex min-w-0 cursor-pointer items-center gap-3 rounded-lg border bg-card px-3 py-2 hover:bg-muted/50 ${focusRing}`}
    >
      <div className="w-32 shrink-0">
        <TypeBadge type={record.type} />
      </div>
      <Confidence value={record.confidence} />
      <div className="min-w-0 flex-1">
        <div className="truncate text-sm font-medium">{record.title}</div>
        {record.summary && <div className="truncate text-xs text-muted-foreground">{record.summary}</div>}
      </div>
      <div className="hidden max-w-56 shrink-0 lg:block">
        <TagList tags={tags} shown={2} />
      </div>
      <span className="shrink-0 text-xs text-muted-foreground">{format_relative_time(record.created_at, 'weeks')}</span>
      <button
        type="button"
        aria-label={texts.deleteMemory}
        className="shrink-0 rounded p-1 text-muted-foreground hover:text-destructive"
        onClick={(event) => {
          event.stopPropagation();
          onDelete();
        }}
      >
        <Trash2 className="h-4 w-4" />
      </button>
      <ArrowRight className="h-4 w-4 shrink-0 text-muted-foreground" />
    </div>
  );
}
