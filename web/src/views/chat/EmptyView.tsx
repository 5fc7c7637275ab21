import { CircleCheck, Database, Lightbulb, type LucideIcon } from 'lucide-react';
import { useAppStore } from '../../lib/app-store';
import { PromptChip } from './PromptChip';
import { QUICK_PROMPTS, STARTER_CARDS, texts } from './texts';

const cardIcons: Record<(typeof STARTER_CARDS)[number]['icon'], LucideIcon> = {
  database: Database,
  lightbulb: Lightbulb,
  'circle-check': CircleCheck,
};

// The start of a conversation: a greeting and a few questions to begin with.
export function EmptyView({ disabled, onAsk }: { disabled: boolean; onAsk: (prompt: string) => void }) {
  const userName = useAppStore((state) => state.userName);
  return (
    <div className="relative flex min-h-full flex-col items-center justify-center overflow-hidden px-6 py-10 chat-short:py-4">
      <div className="pointer-events-none absolute inset-0" aria-hidden>
        <div className="absolute -top-24 left-1/4 h-96 w-96 rounded-full bg-pink-300/30 blur-3xl dark:bg-pink-500/10" />
        <div className="absolute right-1/4 -bottom-24 h-96 w-96 rounded-full bg-indigo-300/30 blur-3xl dark:bg-violet-500/10" />
      </div>
      <div className="relative flex w-full max-w-[720px] flex-col items-center gap-6 chat-short:gap-3">
        <div className="flex h-14 w-14 items-center justify-center rounded-2xl border border-border bg-card shadow-sm chat-short:h-10 chat-short:w-10 chat-short:rounded-xl chat-shorter:hidden">
          <img src="/logo.svg" alt="" className="h-8 w-8 chat-short:h-6 chat-short:w-6 dark:invert" />
        </div>
        <div className="flex flex-col items-center gap-1 text-center">
          <h1 className="bg-linear-to-r from-pink-500 via-violet-500 to-indigo-500 bg-clip-text text-3xl font-semibold text-transparent">
            {texts.hello}
            {userName || texts.there}
          </h1>
          <p className="text-muted-foreground">{texts.howCanIAssist}</p>
        </div>
        <div className="grid w-full grid-cols-3 gap-3">
          {STARTER_CARDS.map((card) => {
            const Icon = cardIcons[card.icon];
            return (
              <button
                key={card.title}
                type="button"
                disabled={disabled}
                onClick={() => onAsk(card.prompt)}
                className="flex flex-col items-start gap-2 rounded-xl border border-border bg-card/80 p-4 text-left chat-short:p-3 shadow-sm transition-colors hover:border-primary/40 hover:bg-accent disabled:opacity-50"
              >
                <Icon className="h-5 w-5 text-violet-500" />
                <span className="text-sm font-medium">{card.title}</span>
                <span className="text-xs text-muted-foreground">{card.description}</span>
              </button>
            );
          })}
        </div>
        <div className="flex flex-wrap justify-center gap-2">
          {QUICK_PROMPTS.map((prompt) => (
            <PromptChip key={prompt} text={prompt} disabled={disabled} onAsk={onAsk} />
          ))}
        </div>
      </div>
    </div>
  );
}
