// The summary of a transcribed meeting, with Email, Copy and Share Link.
import { useState, type ComponentType, type ReactNode } from 'react';
import { Check, CheckCircle2, Copy, Lightbulb, Link, ListChecks, Mail, MessageSquare, Mic, Sparkles, Square, Users, X } from 'lucide-react';
import { closeWindow, copyText as copyToClipboard, openUrl } from '../../ipc';
import { createShareLink } from '../../lib/api';
import { WEB_DOMAIN } from '../../lib/constants';
import { dragRegion } from '../../lib/drag-region';
import { readWindowData } from '../../lib/window-data';
import { useTimeouts } from '../../lib/use-timeouts';
import { Spinner } from '../../components/Spinner';
import { SteadyLabel } from '../../components/SteadyLabel';
import { CollapsibleSection } from './CollapsibleSection';
import { copyText, emailUrl, participants, readMeetingResult, shareFields, topicEntities, type MeetingResult } from './meeting-data';
import { texts } from './texts';

const copiedShownMs = 2000;

const close = () => void closeWindow().catch(() => undefined);

// The payload is read once, when the window opens.
const initialMeeting = () => readMeetingResult(readWindowData());

export default function MeetingResultView() {
  const [meeting] = useState(initialMeeting);
  if (meeting === undefined) {
    return <div className="fixed inset-0 flex items-center justify-center bg-white text-sm text-gray-500">{texts.noData}</div>;
  }
  return <MeetingSummary meeting={meeting} />;
}

function MeetingSummary({ meeting }: { meeting: MeetingResult }) {
  const [shareUrl, setShareUrl] = useState<string | null>(null);
  const [sharing, setSharing] = useState(false);
  const [copied, setCopied] = useState(false);
  const later = useTimeouts();

  function showCopied() {
    setCopied(true);
    later(() => setCopied(false), copiedShownMs);
  }

  function copy(text: string) {
    copyToClipboard(text).catch(() => undefined);
    showCopied();
  }

  async function share() {
    if (shareUrl !== null) {
      copy(shareUrl);
      return;
    }
    setSharing(true);
    try {
      const made = await createShareLink(shareFields(meeting));
      setShareUrl(made.shareUrl);
      copy(made.shareUrl);
    } catch {
      // A failed share leaves the button as it was.
    }
    setSharing(false);
  }

  return (
    <div className="fixed inset-0 flex flex-col overflow-hidden bg-white text-gray-900">
      <Header />
      <div className="min-h-0 flex-1 space-y-3 overflow-y-auto px-5 py-4">
        <MeetingBody meeting={meeting} />
      </div>
      <div className="flex shrink-0 flex-wrap items-center justify-between gap-2 border-t border-gray-100 px-4 py-3">
        <div className="flex gap-1">
          <FooterButton onClick={() => void openUrl(emailUrl(meeting, WEB_DOMAIN)).catch(() => undefined)}>
            <Mail className="h-4 w-4" />
            {texts.email}
          </FooterButton>
          <FooterButton onClick={() => copy(copyText(meeting))}>
            {copied ? <Check className="h-4 w-4 text-green-700" /> : <Copy className="h-4 w-4" />}
            <SteadyLabel shown={copied ? texts.copied : texts.copy} forms={[texts.copy, texts.copied]} />
          </FooterButton>
          <FooterButton onClick={() => void share()} disabled={sharing}>
            {sharing ? <Spinner className="h-4 w-4" /> : <Link className="h-4 w-4" />}
            {shareUrl !== null ? texts.linkCopied : texts.shareLink}
          </FooterButton>
        </div>
        <button type="button" onClick={close} className="ml-auto rounded-lg bg-[#4F46E5] px-4 py-1.5 text-sm font-medium text-white hover:bg-[#4338CA]">
          {texts.done}
        </button>
      </div>
    </div>
  );
}

function Header() {
  const [logoShown, setLogoShown] = useState(true);
  return (
    <div {...dragRegion} className="shrink-0 border-b border-gray-100 px-5 pt-3 pb-4">
      <div className="flex items-center justify-between">
        <span className="flex items-center gap-2 text-[11px] font-semibold tracking-wider text-gray-500">
          {logoShown && <img src="/logo.svg" alt="" className="h-5 w-5" onError={() => setLogoShown(false)} />}
          {texts.caption}
        </span>
        <button type="button" aria-label="Close" onClick={close} className="rounded-md p-1 text-gray-500 hover:bg-gray-100 hover:text-gray-600">
          <X className="h-4 w-4" />
        </button>
      </div>
      <div className="mt-3 flex items-center gap-3">
        <CheckCircle2 className="h-8 w-8 text-green-500" />
        <div>
          <h1 className="text-base font-semibold">{texts.recorded}</h1>
          <p className="text-xs text-gray-500">{texts.transcribed}</p>
        </div>
      </div>
    </div>
  );
}

function MeetingBody({ meeting }: { meeting: MeetingResult }) {
  const names = participants(meeting);
  const topics = topicEntities(meeting);
  return (
    <>
      <h2 className="text-lg font-semibold break-words">{meeting.title}</h2>
      {names.length > 0 && (
        <div className="flex flex-wrap items-center gap-1.5">
          <Users className="h-4 w-4 text-blue-500" />
          {names.map((name, index) => (
            <span key={`${index}-${name}`} className="rounded-full bg-blue-50 px-2 py-0.5 text-xs text-blue-700">
              {name}
            </span>
          ))}
        </div>
      )}
      {meeting.summary !== '' && (
        <CollapsibleSection title={texts.summary} icon={Sparkles} colour="text-indigo-500">
          <p className="whitespace-pre-wrap">{meeting.summary}</p>
        </CollapsibleSection>
      )}
      <ListSection title={texts.actionItems} icon={ListChecks} colour="text-rose-500" items={meeting.actionItems} marker={<Square className="mt-0.5 h-3.5 w-3.5 shrink-0 text-gray-500" />} />
      <ListSection title={texts.decisions} icon={Lightbulb} colour="text-amber-500" items={meeting.decisions} marker={<CheckCircle2 className="mt-0.5 h-3.5 w-3.5 shrink-0 text-amber-500" />} />
      <ListSection title={texts.keyPoints} icon={MessageSquare} colour="text-violet-500" items={meeting.keyPoints} marker={<span className="mt-2 h-1.5 w-1.5 shrink-0 rounded-full bg-violet-400" />} />
      {meeting.content !== '' && (
        <CollapsibleSection title={texts.transcript} icon={Mic} colour="text-pink-500" initiallyOpen={false}>
          <p className="whitespace-pre-wrap">{meeting.content}</p>
        </CollapsibleSection>
      )}
      {(topics.length > 0 || meeting.tags.length > 0) && (
        <div className="flex flex-wrap gap-1.5">
          {topics.map((entity, index) => (
            <span key={`e${index}`} className="rounded-full bg-violet-50 px-2 py-0.5 text-xs text-violet-700">
              {entity.name}
            </span>
          ))}
          {meeting.tags.map((tag, index) => (
            <span key={`t${index}`} className="rounded-full bg-gray-100 px-2 py-0.5 text-xs text-gray-600">
              #{tag}
            </span>
          ))}
        </div>
      )}
    </>
  );
}

function ListSection({
  title,
  icon,
  colour,
  items,
  marker,
}: {
  title: string;
  icon: ComponentType<{ className?: string }>;
  colour: string;
  items: string[];
  marker: ReactNode;
}) {
  if (items.length === 0) return null;
  return (
    <CollapsibleSection title={texts.counted(title, items.length)} icon={icon} colour={colour}>
      <ul className="space-y-1">
        {items.map((item, index) => (
          <li key={index} className="flex gap-2">
            {marker}
            <span className="break-words">{item}</span>
          </li>
        ))}
      </ul>
    </CollapsibleSection>
  );
}

function FooterButton({ onClick, disabled = false, children }: { onClick: () => void; disabled?: boolean; children: ReactNode }) {
  return (
    <button
      type="button"
      onClick={onClick}
      disabled={disabled}
      className="flex items-center gap-1.5 whitespace-nowrap rounded-lg border border-gray-200 px-2 py-1.5 text-sm text-gray-700 hover:bg-gray-50 disabled:opacity-50"
    >
      {children}
    </button>
  );
}
