// One text area that stores a note as a capture, then closes its window.
import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent } from 'react';
import { Check, Send } from 'lucide-react';
import { captureText } from '../../lib/api';
import { quickCaptureSource } from '../../lib/capture-sources';
import { closeWindow } from '../../ipc';
import { isMac, hasShortcutModifier } from '../../lib/platform';
import { Spinner } from '../../components/Spinner';
import { AccentDot, PanelHeader, SmallPanel } from '../../components/SmallPanel';
import { useTimeouts } from '../../lib/use-timeouts';
import { texts } from './texts';

type Status = 'idle' | 'sending' | 'done' | 'error';

const closeAfterSavedMs = 800;
const errorShownMs = 2000;

export default function QuickCaptureView() {
  const [text, setText] = useState('');
  const [status, setStatus] = useState<Status>('idle');
  const later = useTimeouts();
  const close = () => void closeWindow().catch(() => undefined);

  async function submit() {
    const trimmed = text.trim();
    if (trimmed === '' || status === 'sending') return;
    setStatus('sending');
    try {
      await captureText(trimmed, quickCaptureSource);
      setStatus('done');
      later(close, closeAfterSavedMs);
    } catch (error) {
      console.error(error);
      setStatus('error');
      later(() => setStatus('idle'), errorShownMs);
    }
  }

  function onSubmit(event: FormEvent) {
    event.preventDefault();
    void submit();
  }

  function onKeyDown(event: KeyboardEvent) {
    if (event.key === 'Escape') close();
    else if (event.key === 'Enter' && hasShortcutModifier(event)) {
      event.preventDefault();
      void submit();
    }
  }

  const blank = text.trim() === '';
  return (
    <SmallPanel onKeyDown={onKeyDown}>
      <PanelHeader icon={<AccentDot />} title={texts.title} onClose={close} />
      <form onSubmit={onSubmit} className="flex min-h-0 flex-1 flex-col gap-3 p-4">
        <FocusedTextArea value={text} onChange={setText} />
        <div className="flex items-center justify-between">
          <span className={`text-xs ${status === 'error' ? 'text-red-600' : 'text-gray-600'}`}>
            {status === 'error' ? texts.failed : `${isMac() ? '⌘' : 'Ctrl'}${texts.saveHint}`}
          </span>
          <SubmitButton status={status} disabled={blank || status === 'sending'} />
        </div>
      </form>
    </SmallPanel>
  );
}

function FocusedTextArea({ value, onChange }: { value: string; onChange: (text: string) => void }) {
  const area = useRef<HTMLTextAreaElement>(null);
  useEffect(() => area.current?.focus(), []);
  return (
    <textarea
      ref={area}
      value={value}
      onChange={(event) => onChange(event.target.value)}
      aria-label={texts.label}
      placeholder={texts.placeholder}
      className="min-h-0 flex-1 resize-none rounded-lg border border-gray-200 bg-white p-3 text-sm outline-none placeholder:text-gray-500 focus:border-indigo-400"
    />
  );
}

function SubmitButton({ status, disabled }: { status: Status; disabled: boolean }) {
  if (status === 'done') {
    return (
      <button type="button" disabled className="flex items-center gap-1.5 rounded-lg bg-green-600 px-3 py-1.5 text-sm font-medium text-white">
        <Check className="h-4 w-4" />
        {texts.saved}
      </button>
    );
  }
  return (
    <button
      type="submit"
      disabled={disabled}
      className="flex items-center gap-1.5 rounded-lg bg-[#4F46E5] px-3 py-1.5 text-sm font-medium text-white hover:bg-[#4338CA] disabled:opacity-50"
    >
      {status === 'sending' ? <Spinner className="h-4 w-4 text-white" /> : <Send className="h-4 w-4" />}
      {texts.capture}
    </button>
  );
}
