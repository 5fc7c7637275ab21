import { AlertTriangle, Download, RefreshCw, X } from 'lucide-react';
import { useState } from 'react';
import { useNavigate } from 'react-router';
import { relaunch } from '../../ipc';
import * as api from '../../lib/api';
import { useAppStore } from '../../lib/app-store';
import { texts } from './texts';

// The install runs for as long as the download takes; its failure stays in
// the banner, where the user asked, until the next try.
export function UpdateBanner() {
  const update = useAppStore((state) => state.updateAvailable);
  const setUpdate = useAppStore((state) => state.setUpdateAvailable);
  const [installing, setInstalling] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  if (update === null) return null;

  const install = async () => {
    setInstalling(true);
    setFailure(null);
    const message = (error: unknown) => (error instanceof Error ? error.message : String(error));
    try {
      await api.installUpdate();
    } catch (error) {
      console.error('[Updater] Install failed:', error);
      setFailure(texts.installFailed(message(error)));
      setInstalling(false);
      return;
    }
    try {
      await relaunch();
    } catch (error) {
      console.error('[Updater] Restart failed:', error);
      setFailure(texts.restartFailed(message(error)));
      setInstalling(false);
    }
  };

  return (
    <div data-testid="update-banner" className="flex items-center gap-3 bg-indigo-600 px-4 py-2 text-white">
      <Download className="h-4 w-4 shrink-0" />
      <div className="min-w-0 flex-1">
        <p className="text-sm font-medium">{texts.updateAvailable(update.version)}</p>
        {update.notes !== '' && <p className="truncate text-xs text-white/80">{update.notes}</p>}
        {failure !== null && (
          <p role="alert" className="mt-0.5 text-xs font-medium break-words text-amber-200">
            {failure}
          </p>
        )}
      </div>
      <button
        type="button"
        disabled={installing}
        onClick={() => void install()}
        className="flex h-7 shrink-0 items-center gap-1.5 rounded-md bg-white/15 px-2.5 text-xs font-medium hover:bg-white/25 disabled:opacity-60"
      >
        <RefreshCw className={installing ? 'h-3.5 w-3.5 animate-spin' : 'h-3.5 w-3.5'} />
        {installing ? texts.installing : texts.installAndRestart}
      </button>
      <button type="button" aria-label={texts.close} onClick={() => setUpdate(null)} className="rounded p-1 hover:bg-white/15">
        <X className="h-4 w-4" />
      </button>
    </div>
  );
}

export function PermissionBanner({ onClose }: { onClose: () => void }) {
  const navigate = useNavigate();
  return (
    <div data-testid="permission-banner" className="bg-red-600 px-4 py-2.5 text-white">
      <div className="flex items-center gap-3">
        <AlertTriangle className="h-4 w-4 shrink-0" />
        <p className="flex-1 text-sm font-medium">{texts.permissionRequired}</p>
        <button type="button" aria-label={texts.close} onClick={onClose} className="rounded p-1 hover:bg-white/15">
          <X className="h-4 w-4" />
        </button>
      </div>
      <p className="mt-1 pl-7 text-xs text-white/85">{texts.permissionExplained}</p>
      <div className="mt-2 flex gap-2 pl-7">
        <button
          type="button"
          onClick={() => void navigate('/settings', { state: { tab: 'permissions' } })}
          className="h-7 rounded-md border border-white/40 px-2.5 text-xs font-medium hover:bg-white/15"
        >
          {texts.setupInstructions}
        </button>
      </div>
    </div>
  );
}
