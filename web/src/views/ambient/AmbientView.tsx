// An insight popup with the memories behind it, snooze and dismiss.
import { useState, type ComponentType } from 'react';
import { Brain, CircleCheck, Clock, FileText, Flame, Lightbulb, Mic, PenLine, Scale, Sparkles, Users, X } from 'lucide-react';
import { closeWindow, invoke } from '../../ipc';
import { readWindowData } from '../../lib/window-data';
import { useTimeouts } from '../../lib/use-timeouts';
import { readAmbientInsight, type AmbientSource } from './ambient-data';
import { texts } from './texts';

const closeAfterDismissMs = 300;

interface ChipStyle {
  icon: ComponentType<{ className?: string }>;
  colour: string;
}

// (A map, so that a type such as "constructor" finds nothing.)
const chipStyles = new Map<string, ChipStyle>([
  ['decision', { icon: Scale, colour: 'bg-violet-50 text-violet-700' }],
  ['insight', { icon: Lightbulb, colour: 'bg-emerald-50 text-emerald-700' }],
  ['meeting', { icon: Users, colour: 'bg-blue-50 text-blue-700' }],
  ['transcript', { icon: Mic, colour: 'bg-pink-50 text-pink-700' }],
  ['idea', { icon: Flame, colour: 'bg-amber-50 text-amber-700' }],
  ['context', { icon: FileText, colour: 'bg-slate-100 text-slate-700' }],
  ['tasklike', { icon: CircleCheck, colour: 'bg-red-50 text-red-700' }],
  ['note', { icon: PenLine, colour: 'bg-gray-100 text-gray-700' }],
]);
const otherChip: ChipStyle = { icon: Brain, colour: 'bg-gray-100 text-gray-700' };

// The payload is read once: the popup shows the insight it was opened with.
const initialInsight = () => readAmbientInsight(readWindowData());

export default function AmbientView() {
  const [{ insight, sources }] = useState(initialInsight);
  const [dismissed, setDismissed] = useState(false);
  const later = useTimeouts();

  function dismiss() {
    setDismissed(true);
    later(() => void closeWindow().catch(() => undefined), closeAfterDismissMs);
  }

  async function snooze(minutes: number) {
    try {
      await invoke('snooze_ambient', { minutes });
      dismiss();
    } catch (error) {
      console.error(error);
    }
  }

  if (insight === '' || dismissed) return null;
  return (
    <div className="window-panel fixed inset-0 flex flex-col gap-2 overflow-hidden rounded-xl border border-gray-200 bg-white/95 p-3 text-gray-900 shadow-2xl backdrop-blur-xl">
      <div className="flex items-center justify-between">
        <span className="flex items-center gap-1.5 text-[10px] font-semibold tracking-wider text-indigo-600 uppercase">
          <Sparkles className="h-3.5 w-3.5" />
          {texts.label}
        </span>
        <button type="button" aria-label="Close" onClick={dismiss} className="rounded p-0.5 text-gray-600 hover:text-gray-800">
          <X className="h-3.5 w-3.5" />
        </button>
      </div>
      <p className="min-h-0 flex-1 overflow-y-auto text-sm whitespace-pre-wrap">{insight}</p>
      {sources.length > 0 && (
        <div className="flex flex-wrap gap-1">
          {sources.map((source) => (
            <SourceChip key={source.id} source={source} />
          ))}
        </div>
      )}
      <div className="flex items-center justify-between text-xs text-gray-600">
        <span className="flex items-center gap-1">
          <Clock className="h-3 w-3" />
          {texts.snoozes.map(([label, minutes], index) => (
            <span key={label} className="flex items-center gap-1">
              {index > 0 && <span>|</span>}
              <button type="button" onClick={() => void snooze(minutes)} className="hover:text-gray-800">
                {label}
              </button>
            </span>
          ))}
        </span>
        <button type="button" onClick={dismiss} className="hover:text-gray-800">
          {texts.dismiss}
        </button>
      </div>
    </div>
  );
}

function SourceChip({ source }: { source: AmbientSource }) {
  const style = chipStyles.get(source.type) ?? otherChip;
  const Icon = style.icon;
  return (
    <span data-type={source.type} className={`flex items-center gap-1 rounded-full px-2 py-0.5 text-[11px] ${style.colour}`}>
      <Icon className="h-3 w-3 shrink-0" />
      <span className="max-w-[180px] truncate">{source.title}</span>
    </span>
  );
}
