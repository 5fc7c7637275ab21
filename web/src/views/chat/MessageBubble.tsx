import { Brain, ExternalLink } from 'lucide-react';
import type { AskAiSource } from '../../lib/types';
import { AssistantAvatar, UserAvatar } from './Avatars';
import { RichText } from './RichText';
import { texts } from './texts';

interface MessageBubbleProps {
  role: string;
  content: string;
  sources?: readonly AskAiSource[];
  streaming?: boolean;
  onOpenSource?: (recordId: string) => void;
}

export function MessageBubble({ role, content, sources = [], streaming = false, onOpenSource }: MessageBubbleProps) {
  const fromUser = role === 'user';
  return (
    <div className={`flex items-start gap-3 ${fromUser ? 'flex-row-reverse' : ''}`}>
      {fromUser ? <UserAvatar /> : <AssistantAvatar />}
      <div className={`flex max-w-[80%] min-w-0 flex-col ${fromUser ? 'items-end' : 'items-start'}`}>
        {/* No wider than its column: a code block scrolls inside rather than widening it. */}
        <div
          data-testid={`bubble-${role}`}
          className={`max-w-full min-w-0 rounded-2xl px-4 py-2.5 text-sm leading-relaxed break-words whitespace-pre-wrap ${
            fromUser ? 'bg-primary text-primary-foreground' : 'border border-border bg-muted text-foreground'
          }`}
        >
          <RichText text={content} />
          {streaming && <span className="ml-0.5 inline-block h-4 w-1.5 animate-pulse bg-foreground/60 align-text-bottom" />}
        </div>
        {!fromUser && !streaming && sources.length > 0 && (
          <div className="mt-2 flex flex-col gap-1.5">
            <span className="text-[11px] font-medium tracking-wide text-muted-foreground [font-variant:small-caps]">
              {texts.sources}
            </span>
            <div className="flex flex-wrap gap-1.5">
              {sources.map((source) => (
                <button
                  key={source.record_id}
                  type="button"
                  data-testid="source-chip"
                  onClick={() => onOpenSource?.(source.record_id)}
                  className="flex items-center gap-1.5 rounded-full border border-border bg-card px-2.5 py-1 text-xs hover:border-primary/50 hover:bg-accent"
                >
                  <Brain className="h-3 w-3 shrink-0 text-violet-500" />
                  <span className="max-w-[160px] truncate">{source.title}</span>
                  <ExternalLink className="h-2.5 w-2.5 shrink-0 text-muted-foreground" />
                </button>
              ))}
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
