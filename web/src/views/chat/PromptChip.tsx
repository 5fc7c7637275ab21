import { Sparkles } from 'lucide-react';

// A question to ask with one click: quick prompts and follow-ups.
export function PromptChip({ text, disabled = false, onAsk }: { text: string; disabled?: boolean; onAsk: (text: string) => void }) {
  return (
    <button
      type="button"
      disabled={disabled}
      onClick={() => onAsk(text)}
      className="flex items-center gap-1.5 rounded-full border border-border bg-card/80 px-3 py-1.5 text-xs text-muted-foreground hover:border-primary/40 hover:text-foreground disabled:opacity-50"
    >
      <Sparkles className="h-3 w-3 text-violet-500" />
      {text}
    </button>
  );
}
