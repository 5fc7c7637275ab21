// The address field and its "Send" button, as both share places show them:
// typing reports the new text (each place clears its own marks), Enter
// with some text sends.
import { Check, Loader2, Send } from 'lucide-react';

export interface EmailSendTexts {
  label: string;
  placeholder: string;
  send: string;
  sent: string;
}

interface Props {
  address: string;
  sending: boolean;
  sent: boolean;
  texts: EmailSendTexts;
  onAddress: (address: string) => void;
  onSend: () => void;
}

export function EmailSendFields({ address, sending, sent, texts, onAddress, onSend }: Props) {
  const empty = address.trim() === '';
  return (
    <>
      <input
        type="email"
        aria-label={texts.label}
        value={address}
        placeholder={texts.placeholder}
        className="min-w-0 flex-1 rounded-md border bg-background px-3 py-1.5 text-sm outline-none focus:ring-2 focus:ring-ring"
        onChange={(event) => onAddress(event.target.value)}
        onKeyDown={(event) => event.key === 'Enter' && !empty && onSend()}
      />
      <button
        type="button"
        disabled={sending || empty}
        className="flex shrink-0 items-center gap-1.5 rounded-md bg-primary px-3 py-1.5 text-sm font-medium text-primary-foreground disabled:opacity-50"
        onClick={onSend}
      >
        {sending ? <Loader2 className="h-4 w-4 animate-spin" /> : sent ? <Check className="h-4 w-4" /> : <Send className="h-4 w-4" />}
        {sent ? texts.sent : texts.send}
      </button>
    </>
  );
}
