import { Check, Loader2, Plus } from 'lucide-react';
import { useEffect, useRef, type KeyboardEvent } from 'react';
import * as api from '../../lib/api';
import { cutText } from '../../lib/cut';
import { logs, QUOTE_KEEP, QUOTE_MAX, texts } from './texts';

export interface SaveFormState {
  open: boolean;
  text: string;
  saving: boolean;
  saved: boolean;
}

export const closedSaveForm: SaveFormState = { open: false, text: '', saving: false, saved: false };

export function rememberQuestion(lastQuery: string): string {
  if (lastQuery === '') return `${texts.whatToRemember}?`;
  return `${texts.whatToRemember}${texts.about}"${cutText(lastQuery, QUOTE_MAX, QUOTE_KEEP)}"?`;
}

interface SaveMemoryOfferProps {
  form: SaveFormState;
  lastQuery: string;
  onChange: (form: SaveFormState) => void;
}

// After an answer that found nothing: the user may tell the memory there
// and then what it should have known.
export function SaveMemoryOffer({ form, lastQuery, onChange }: SaveMemoryOfferProps) {
  const area = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    if (form.open) area.current?.focus();
  }, [form.open]);

  if (form.saved) {
    return (
      <p className="flex items-center gap-2 rounded-xl border border-emerald-500/30 bg-emerald-500/10 px-4 py-3 text-sm text-emerald-700 dark:text-emerald-400">
        <Check className="h-4 w-4" />
        {texts.saved}
      </p>
    );
  }
  if (!form.open) {
    return (
      <button
        type="button"
        onClick={() => onChange({ ...form, open: true })}
        className="flex items-center gap-2 self-start rounded-xl border border-dashed border-primary/40 px-4 py-2.5 text-sm text-primary hover:bg-accent"
      >
        <Plus className="h-4 w-4" />
        {texts.saveAMemory}
      </button>
    );
  }

  const blank = form.text.trim() === '';
  const save = async () => {
    if (blank || form.saving) return;
    onChange({ ...form, saving: true });
    try {
      await api.captureText(form.text.trim(), 'chat');
      onChange({ open: false, text: '', saving: false, saved: true });
    } catch (error) {
      console.error(logs.capture, error);
      onChange({ ...form, saving: false });
    }
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Escape') onChange({ ...form, open: false });
    else if (event.key === 'Enter' && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      void save();
    }
  };

  return (
    <div className="flex flex-col gap-2 rounded-xl border border-border bg-card p-4" data-testid="save-memory-form">
      <p className="text-sm font-medium">{rememberQuestion(lastQuery)}</p>
      <textarea
        ref={area}
        rows={3}
        value={form.text}
        aria-label={texts.saveLabel}
        placeholder={texts.savePlaceholder}
        onChange={(event) => onChange({ ...form, text: event.target.value })}
        onKeyDown={onKeyDown}
        className="resize-none rounded-lg border border-input bg-background px-3 py-2 text-sm outline-none focus:border-primary/50"
      />
      <div className="flex justify-end gap-2">
        <button
          type="button"
          onClick={() => onChange({ ...form, open: false })}
          className="rounded-lg px-3 py-1.5 text-sm text-muted-foreground hover:bg-muted"
        >
          {texts.cancel}
        </button>
        <button
          type="button"
          disabled={blank || form.saving}
          onClick={() => void save()}
          className="brand-gradient flex items-center gap-1.5 rounded-lg px-3 py-1.5 text-sm font-medium text-white disabled:opacity-50"
        >
          {form.saving ? <Loader2 className="h-4 w-4 animate-spin" /> : <Plus className="h-4 w-4" />}
          {texts.saveMemory}
        </button>
      </div>
    </div>
  );
}
