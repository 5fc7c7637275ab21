// One transcript, with its share button and, while open, its share panel.
import { ArrowRight, Check, Copy, Loader2, MessageSquare, Mic, Share2, Trash2, X } from 'lucide-react';
import { useState } from 'react';
import { EmailSendFields } from '../../components/EmailSendFields';
import { copyText } from '../../ipc';
import * as api from '../../lib/api';
import { focusKey } from '../../lib/focus-return';
import { focusRing, openable } from '../../lib/keyboard';
import { format_relative_time, meetingLists, parse_meta, parse_tags } from '../../lib/records';
import { isValidAddress } from '../../lib/share';
import { useFlash } from '../../lib/use-flash';
import type { MemoryRecord } from '../../lib/types';
import { texts } from './texts';

export type ShareState = 'idle' | 'sharing' | 'shared';

const sentShown = 3_000;
const copiedShown = 2_000;

function SharePanel({ record, link, onClose }: { record: MemoryRecord; link: string; onClose: () => void }) {
  const [address, setAddress] = useState('');
  const [sending, setSending] = useState(false);
  const [sent, flashSent, clearSent] = useFlash(sentShown);
  const [copied, flashCopied] = useFlash(copiedShown);

  const send = async () => {
    const to = address.trim();
    if (to === '' || sending || !isValidAddress(to)) return;
    setSending(true);
    try {
      const summary = record.summary ?? '';
      await api.sendShareEmail({ to, title: record.title, ...(summary === '' ? {} : { summary }), shareUrl: link });
      setAddress('');
      flashSent();
    } catch {
      // Silent here, as the panel stays open to try again.
    } finally {
      setSending(false);
    }
  };
  const typeAddress = (text: string) => {
    setAddress(text);
    clearSent();
  };
  const copy = () => {
    copyText(link).then(flashCopied, () => undefined);
  };

  return (
    <div data-testid="share-panel" className="border-t bg-muted/30 px-4 py-3" onClick={(event) => event.stopPropagation()}>
      <div className="mb-2 flex items-center justify-between">
        <span className="text-xs font-semibold">{texts.share}</span>
        <button type="button" aria-label={texts.closeShare} className="rounded p-1 text-muted-foreground hover:bg-muted" onClick={onClose}>
          <X className="h-3.5 w-3.5" />
        </button>
      </div>
      <div className="flex flex-wrap gap-2">
        <EmailSendFields address={address} sending={sending} sent={sent} texts={texts.emailSend} onAddress={typeAddress} onSend={() => void send()} />
        <button type="button" className="flex items-center gap-1.5 rounded-md border px-3 py-1.5 text-sm hover:bg-muted" onClick={copy}>
          {copied ? <Check className="h-4 w-4" /> : <Copy className="h-4 w-4" />}
          {copied ? texts.copied : texts.copyLink}
        </button>
      </div>
    </div>
  );
}

function Chips({ record }: { record: MemoryRecord }) {
  const lists = meetingLists(parse_meta(record.meta));
  const tags = parse_tags(record.tags).slice(0, 3);
  const chips = [
    lists.action_items.length > 0 ? texts.actions(lists.action_items.length) : null,
    lists.decisions.length > 0 ? texts.decisions(lists.decisions.length) : null,
    lists.key_points.length > 0 ? texts.keyPoints(lists.key_points.length) : null,
  ].filter((chip) => chip !== null);
  if (chips.length === 0 && tags.length === 0) return null;
  return (
    <div className="mt-2 flex flex-wrap items-center gap-1.5 text-xs">
      {chips.map((chip) => (
        <span key={chip} className="rounded-full bg-muted px-2 py-0.5">{chip}</span>
      ))}
      {tags.map((tag, index) => (
        <span key={index} className="max-w-40 truncate text-muted-foreground">{texts.tag(tag)}</span>
      ))}
    </div>
  );
}

interface TranscriptCardProps {
  record: MemoryRecord;
  shareState: ShareState;
  link: string | null;
  panelOpen: boolean;
  onOpen: () => void;
  onShare: () => void;
  onClosePanel: () => void;
  onDelete: () => void;
}

export function TranscriptCard({ record, shareState, link, panelOpen, onOpen, onShare, onClosePanel, onDelete }: TranscriptCardProps) {
  const isTranscript = record.type === 'transcript';
  const Icon = isTranscript ? Mic : MessageSquare;
  const colours = isTranscript ? 'bg-pink-500' : 'bg-emerald-500';
  const stop = (action: () => void) => (event: { stopPropagation: () => void }) => {
    event.stopPropagation();
    action();
  };
  return (
    <div data-testid="transcript-card" className="group overflow-hidden rounded-xl border bg-card">
      <div {...focusKey(record.id)} {...openable(onOpen)} className={`flex cursor-pointer items-stretch rounded-xl ${focusRing}`}>
        <div className={`w-1 shrink-0 ${colours}`} />
        <div className="flex min-w-0 flex-1 gap-3 p-4">
          <span className={`flex h-9 w-9 shrink-0 items-center justify-center rounded-lg text-white ${colours}`}>
            <Icon className="h-4 w-4" />
          </span>
          <div className="min-w-0 flex-1">
            <div className="flex items-center gap-2 text-xs text-muted-foreground">
              <span className="font-medium">{isTranscript ? texts.audioRecording : texts.meeting}</span>
              <span>{format_relative_time(record.created_at, 'no-weeks')}</span>
            </div>
            <h3 className="truncate font-medium">{record.title}</h3>
            {record.summary && <p className="line-clamp-2 break-words text-sm text-muted-foreground">{record.summary}</p>}
            <Chips record={record} />
          </div>
          <div className="flex shrink-0 items-start gap-1">
            <button
              type="button"
              aria-label={texts.shareButton}
              disabled={shareState === 'sharing'}
              className={`rounded p-1.5 text-muted-foreground hover:bg-muted group-hover:opacity-100 focus:opacity-100 ${panelOpen ? 'opacity-100' : 'opacity-0'}`}
              onClick={stop(onShare)}
            >
              {shareState === 'sharing' ? <Loader2 className="h-4 w-4 animate-spin" /> : shareState === 'shared' && !panelOpen ? <Check className="h-4 w-4 text-emerald-500" /> : <Share2 className="h-4 w-4" />}
            </button>
            <button type="button" aria-label={texts.deleteButton} className="rounded p-1.5 text-muted-foreground opacity-0 hover:bg-muted hover:text-destructive group-hover:opacity-100 focus:opacity-100" onClick={stop(onDelete)}>
              <Trash2 className="h-4 w-4" />
            </button>
            <ArrowRight className="mt-1.5 h-4 w-4 text-muted-foreground" />
          </div>
        </div>
      </div>
      {panelOpen && link !== null && <SharePanel record={record} link={link} onClose={onClosePanel} />}
    </div>
  );
}
