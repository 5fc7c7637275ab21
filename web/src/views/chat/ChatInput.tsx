import { Loader2, Send } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { texts } from './texts';

const minHeight = 56;
const maxHeight = 200;

export function ChatInput({ disabled, onSend }: { disabled: boolean; onSend: (text: string) => void }) {
  const [text, setText] = useState('');
  const area = useRef<HTMLTextAreaElement>(null);

  useEffect(() => area.current?.focus(), []);

  // The field is disabled while an answer comes, which takes the focus away;
  // when the answer ends the next question is typed here again, unless the
  // user has put the focus somewhere else meanwhile.
  const wasDisabled = useRef(disabled);
  useEffect(() => {
    const current = document.activeElement;
    const nowhere = current === null || current === document.body || current === area.current;
    if (wasDisabled.current && !disabled && nowhere) area.current?.focus();
    wasDisabled.current = disabled;
  }, [disabled]);

  // Grows with its content between the two bounds.
  useEffect(() => {
    const element = area.current;
    if (element === null) return;
    element.style.height = 'auto';
    element.style.height = `${Math.min(Math.max(element.scrollHeight, minHeight), maxHeight)}px`;
  }, [text]);

  const blank = text.trim() === '';
  const send = () => {
    if (blank || disabled) return;
    onSend(text.trim());
    setText('');
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'Enter' || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    send();
  };

  return (
    <div className="mx-auto w-full max-w-[720px] px-4 pb-3">
      <div className="flex items-end gap-2 rounded-2xl border border-border bg-card p-2 shadow-sm focus-within:border-primary/50">
        <textarea
          ref={area}
          rows={2}
          value={text}
          disabled={disabled}
          aria-label={texts.askLabel}
          placeholder={texts.askPlaceholder}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={onKeyDown}
          style={{ minHeight, maxHeight }}
          className="flex-1 resize-none bg-transparent px-2 py-1.5 text-sm outline-none placeholder:text-muted-foreground disabled:opacity-60"
        />
        <button
          type="button"
          aria-label={texts.send}
          disabled={blank || disabled}
          onClick={send}
          className="brand-gradient flex h-9 w-9 shrink-0 items-center justify-center rounded-xl text-white disabled:opacity-40"
        >
          {disabled ? <Loader2 className="h-4 w-4 animate-spin" /> : <Send className="h-4 w-4" />}
        </button>
      </div>
      <p className="mt-1.5 text-center text-[11px] text-muted-foreground">{texts.inputHint}</p>
    </div>
  );
}
