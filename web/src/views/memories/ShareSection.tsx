// The detail page's sharing of a meeting or transcript: one link, made on
// first need and reused by e-mail and "Copy Link".
import { Check, Copy, Link2, Loader2 } from 'lucide-react';
import { useState } from 'react';
import { EmailSendFields } from '../../components/EmailSendFields';
import { copyText } from '../../ipc';
import * as api from '../../lib/api';
import { parse_meta } from '../../lib/records';
import { detailSharePayload, isValidAddress, meetingNotesText } from '../../lib/share';
import { useFlash } from '../../lib/use-flash';
import type { Entity, MemoryRecord } from '../../lib/types';
import { texts } from './texts';

const sentShown = 3_000;
const copiedShown = 2_000;

export function ShareSection({ record, entities }: { record: MemoryRecord; entities: Entity[] }) {
  const [link, setLink] = useState<string | null>(null);
  const [making, setMaking] = useState(false);
  const [address, setAddress] = useState('');
  const [sending, setSending] = useState(false);
  const [sent, flashSent, clearSent] = useFlash(sentShown);
  const [notesCopied, flashNotesCopied] = useFlash(copiedShown);
  const [error, setError] = useState('');

  const shareLink = async (): Promise<string> => {
    if (link !== null) return link;
    const { shareUrl } = await api.createShareLink(detailSharePayload(record, entities));
    setLink(shareUrl);
    return shareUrl;
  };

  const send = async () => {
    const to = address.trim();
    if (to === '' || sending) return;
    if (!isValidAddress(to)) {
      setError(texts.invalidEmail);
      return;
    }
    setSending(true);
    try {
      const shareUrl = await shareLink();
      const summary = record.summary ?? '';
      await api.sendShareEmail({ to, title: record.title, ...(summary === '' ? {} : { summary }), shareUrl });
      setAddress('');
      flashSent();
    } catch (failure) {
      setError(failure instanceof Error && failure.message !== '' ? failure.message : texts.failedToSend);
    } finally {
      setSending(false);
    }
  };

  const typeAddress = (text: string) => {
    setAddress(text);
    setError('');
    clearSent();
  };

  const copyLink = async () => {
    setMaking(link === null);
    try {
      await copyText(await shareLink());
    } catch {
      // Nothing to copy; the button stays as it was.
    } finally {
      setMaking(false);
    }
  };

  const copyNotes = async () => {
    await copyText(meetingNotesText(record.title, record.summary, parse_meta(record.meta))).catch(() => undefined);
    flashNotesCopied();
  };

  return (
    <section className="rounded-xl border bg-card p-4">
      <h2 className="mb-3 text-sm font-semibold">{texts.share}</h2>
      <div className="flex gap-2">
        <EmailSendFields address={address} sending={sending} sent={sent} texts={texts.emailSend} onAddress={typeAddress} onSend={() => void send()} />
      </div>
      {error !== '' && <p role="alert" className="mt-2 text-xs text-destructive">{error}</p>}
      <div className="mt-3 flex flex-wrap gap-2">
        <button type="button" className="flex items-center gap-1.5 rounded-md border px-3 py-1.5 text-sm hover:bg-muted" onClick={() => void copyNotes()}>
          {notesCopied ? <Check className="h-4 w-4" /> : <Copy className="h-4 w-4" />}
          {notesCopied ? texts.copied : texts.copyNotes}
        </button>
        <button type="button" className="flex items-center gap-1.5 rounded-md border px-3 py-1.5 text-sm hover:bg-muted" onClick={() => void copyLink()}>
          {making ? <Loader2 className="h-4 w-4 animate-spin" /> : <Link2 className="h-4 w-4" />}
          {link === null ? texts.copyLink : texts.linkCopied}
        </button>
      </div>
    </section>
  );
}
