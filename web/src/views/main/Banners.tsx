import { AlertTriangle, Download, RefreshCw, X } from 'lucide-react';
import { useNavigate } from 'react-router';
import { relaunch } from '../../ipc';
import * as api from '../../lib/api';
import { useAppStore } from '../../lib/app-store';
import { texts } from './texts';

export function UpdateBanner() {
  const update = useAppStore((state) => state.updateAvailable);
  const setUpdate = useAppStore((state) => state.setUpdateAvailable);
  if (update === null) return null;

  const install = async () => {
    try {
      await api.installUpdate();
      await relaunch();
    } catch (error) {
      console.error('[Updater] Install failed:', error);
    }
  };

  return (
    <div data-testid="update-banner" className="flex items-center gap-3 bg-indigo-600 px-4 py-2 text-white">
      <Download className="h-4 w-4 shrink-0" />
      <div className="min-w-0 flex-1">
        <p className="text-sm font-medium">{texts.updateAvailable(update.version)}</p>
        {update.notes !== '' && <p className="truncate text-xs text-white/80">{update.notes}</p>}
      </div>
      <button
        type="button"
        onClick={() => void install()}
        className="flex h-7 shrink-0 items-center gap-1.5 rounded-md bg-white/15 px-2.5 text-xs font-medium hover:bg-white/25"
      >
        <RefreshCw className="h-3.5 w-3.5" />
        {texts.installAndRestart}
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
          onClick={() => void api.openPrivacySettings('screen').catch(() => undefined)}
          className="h-7 rounded-md bg-white px-2.5 text-xs font-medium text-red-700 hover:bg-white/90"
        >
          {texts.grantPermission}
        </button>
        <button
          type="button"
          onClick={() => void navigate('/settings')}
          className="h-7 rounded-md border border-white/40 px-2.5 text-xs font-medium hover:bg-white/15"
        >
          {texts.setupInstructions}
        </button>
      </div>
    </div>
  );
}
