import { Brain, Search, Sparkles } from 'lucide-react';
import { useEffect, useState } from 'react';
import { AssistantAvatar } from './Avatars';
import { texts, THINKING_STEP_MS } from './texts';

const stepIcons = [Search, Brain, Sparkles];

export function ThinkingIndicator() {
  const [step, setStep] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setStep((current) => (current + 1) % stepIcons.length), THINKING_STEP_MS);
    return () => clearInterval(timer);
  }, []);
  const Icon = stepIcons[step] ?? Search;
  return (
    <div className="flex items-start gap-3" data-testid="thinking">
      <AssistantAvatar />
      <div className="flex items-center gap-2 rounded-2xl border border-border bg-muted px-4 py-3 text-sm text-muted-foreground">
        <Icon className="h-4 w-4 animate-pulse text-violet-500" />
        <span>{texts.thinkingSteps[step]}</span>
        <span className="flex gap-1">
          {[0, 0.3, 0.6].map((delay) => (
            <span
              key={delay}
              className="h-1.5 w-1.5 animate-pulse rounded-full bg-muted-foreground/60"
              style={{ animationDelay: `${delay}s` }}
            />
          ))}
        </span>
      </div>
    </div>
  );
}
