// The recording pill: elapsed time, and Stop.
import { useEffect, useState } from 'react';
import { Mic, Square } from 'lucide-react';
import { closeWindow, invoke } from '../../ipc';
import { dragRegion } from '../../lib/drag-region';
import { isObject } from '../../lib/window-data';
import { useTimeouts } from '../../lib/use-timeouts';
import { formatElapsed } from './elapsed';
import { texts } from './texts';

const pollMs = 1000;
const closeAfterStopMs = 300;

const close = () => void closeWindow().catch(() => undefined);

export default function MeetingIndicatorView() {
  const [elapsed, setElapsed] = useState(0);
  const [stopping, setStopping] = useState(false);
  const later = useTimeouts();

  useEffect(() => {
    let gone = false;
    const timer = setInterval(() => {
      invoke('get_meeting_status')
        .then((status) => {
          if (gone || !isObject(status)) return;
          if (status.is_recording !== true) close();
          else if (typeof status.elapsed_secs === 'number') setElapsed(status.elapsed_secs);
        })
        .catch(() => undefined);
    }, pollMs);
    return () => {
      gone = true;
      clearInterval(timer);
    };
  }, []);

  async function stop() {
    setStopping(true);
    try {
      await invoke('stop_meeting');
    } catch (error) {
      console.error(texts.stopFailed, error);
    }
    later(close, closeAfterStopMs);
  }

  return (
    <div {...dragRegion} className="window-panel fixed inset-0 flex items-center gap-2 rounded-full bg-gray-900 px-3 text-white shadow-lg">
      <span className="h-2 w-2 animate-pulse rounded-full bg-red-500" />
      <Mic className="h-4 w-4 text-gray-300" />
      <span className="flex-1 font-mono text-sm tabular-nums">{formatElapsed(elapsed)}</span>
      <button
        type="button"
        disabled={stopping}
        onClick={() => void stop()}
        className="flex items-center gap-1 rounded-full bg-red-600 px-2.5 py-1 text-xs font-semibold hover:bg-red-700 disabled:opacity-60"
      >
        <Square className="h-3 w-3 fill-current" />
        {texts.stop}
      </button>
    </div>
  );
}
