import {
  Calendar,
  CircleCheck,
  ExternalLink,
  FileText,
  Lightbulb,
  ListChecks,
  MessageCircle,
  StickyNote,
  Target,
  X,
  Zap,
  type LucideIcon,
} from 'lucide-react';
import { useEffect } from 'react';
import { useNavigate } from 'react-router';
import { Spinner } from '../../components/Spinner';
import { usePanelFocus } from '../../lib/keyboard';
import { parse_tags } from '../../lib/records';
import type { MemoryRecord } from '../../lib/types';
import { formatCreated } from './memory-view';
import { texts, typeStyle, type TypeStyle } from './texts';

const icons: Record<TypeStyle['icon'], LucideIcon> = {
  target: Target,
  lightbulb: Lightbulb,
  'message-circle': MessageCircle,
  zap: Zap,
  'file-text': FileText,
  'list-checks': ListChecks,
  'sticky-note': StickyNote,
};

// Whole class names, so the style sheet keeps every one of them.
const tints: Record<TypeStyle['colour'], string> = {
  blue: 'bg-blue-500/10 text-blue-600 dark:text-blue-400',
  amber: 'bg-amber-500/10 text-amber-600 dark:text-amber-400',
  green: 'bg-green-500/10 text-green-600 dark:text-green-400',
  purple: 'bg-purple-500/10 text-purple-600 dark:text-purple-400',
  indigo: 'bg-indigo-500/10 text-indigo-600 dark:text-indigo-400',
  rose: 'bg-rose-500/10 text-rose-600 dark:text-rose-400',
  slate: 'bg-slate-500/10 text-slate-600 dark:text-slate-400',
};

function Section({ title, children }: { title: string; children: React.ReactNode }) {
  return (
    <section className="flex flex-col gap-1.5">
      <h3 className="text-xs font-semibold tracking-wide text-muted-foreground uppercase">{title}</h3>
      {children}
    </section>
  );
}

function RecordBody({ record }: { record: MemoryRecord }) {
  const tags = parse_tags(record.tags);
  const confidence = record.confidence === null ? null : Math.round(record.confidence * 100);
  return (
    <div className="flex flex-col gap-5 px-5 py-4">
      <h2 className="text-lg leading-snug font-semibold break-words">{record.title}</h2>
      <p className="flex items-center gap-1.5 text-xs text-muted-foreground">
        <Calendar className="h-3.5 w-3.5" />
        {formatCreated(record.created_at)}
      </p>
      {record.summary && (
        <Section title={texts.summary}>
          <p className="text-sm break-words whitespace-pre-wrap">{record.summary}</p>
        </Section>
      )}
      {record.content && (
        <Section title={texts.fullContent}>
          <p className="rounded-lg border border-border bg-muted/50 p-3 text-sm break-words whitespace-pre-wrap">
            {record.content}
          </p>
        </Section>
      )}
      {tags.length > 0 && (
        <Section title={texts.tags}>
          <div className="flex flex-wrap gap-1.5">
            {tags.map((tag) => (
              <span key={tag} className="rounded-full bg-muted px-2 py-0.5 text-xs">
                {tag}
              </span>
            ))}
          </div>
        </Section>
      )}
      {confidence !== null && (
        <div className="flex items-center gap-2 text-xs text-muted-foreground">
          <CircleCheck className="h-3.5 w-3.5" />
          <span>{texts.confidence}</span>
          <div className="h-1.5 flex-1 overflow-hidden rounded-full bg-muted">
            <div className="h-full rounded-full bg-primary" style={{ width: `${confidence}%` }} />
          </div>
          <span>{confidence}%</span>
        </div>
      )}
    </div>
  );
}

interface MemoryPanelProps {
  record: MemoryRecord | null;
  loading: boolean;
  onClose: () => void;
}

// A memory cited by an answer, over the conversation.
export function MemoryPanel({ record, loading, onClose }: MemoryPanelProps) {
  const navigate = useNavigate();
  const shown = record !== null || loading;
  const panel = usePanelFocus<HTMLElement>(shown);

  useEffect(() => {
    if (!shown) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [shown, onClose]);

  if (!shown) return null;
  const style = record === null ? null : typeStyle(record.type);
  const Icon = style === null ? null : icons[style.icon];
  return (
    <>
      <div className="fixed inset-0 z-40 bg-black/20 backdrop-blur-[2px]" data-testid="panel-dim" onClick={onClose} />
      <aside
        ref={panel}
        tabIndex={-1}
        role="dialog"
        aria-label={record?.title ?? ''}
        data-testid="memory-panel"
        className="animate-slide-in fixed top-0 right-0 z-50 flex outline-none h-full w-[420px] max-w-[90vw] flex-col border-l border-border bg-background shadow-2xl"
      >
        {record === null || style === null || Icon === null ? (
          <div className="flex flex-1 items-center justify-center">
            <Spinner />
          </div>
        ) : (
          <>
            <header className="flex items-center gap-2 border-b border-border px-5 py-3">
              <span className={`flex h-7 w-7 items-center justify-center rounded-md ${tints[style.colour]}`}>
                <Icon className="h-4 w-4" />
              </span>
              <span className="text-xs font-semibold tracking-wide text-muted-foreground [font-variant:small-caps]">
                {style.label}
              </span>
              <span className="flex-1" />
              <button
                type="button"
                onClick={() => {
                  onClose();
                  void navigate(`/memories/${record.id}`);
                }}
                className="flex items-center gap-1 rounded-md px-2 py-1 text-xs text-muted-foreground hover:bg-muted hover:text-foreground"
              >
                <ExternalLink className="h-3.5 w-3.5" />
                {texts.openFullPage}
              </button>
              <button
                type="button"
                aria-label={texts.closePanel}
                title={texts.closePanel}
                onClick={onClose}
                className="rounded-md p-1 text-muted-foreground hover:bg-muted hover:text-foreground"
              >
                <X className="h-4 w-4" />
              </button>
            </header>
            <div className="min-h-0 flex-1 overflow-y-auto">
              <RecordBody record={record} />
            </div>
          </>
        )}
      </aside>
    </>
  );
}
