// The main window's application root (loaded on demand by the entry).
import { useEffect } from 'react';
import { listen, pageReady } from '../../ipc';
import * as api from '../../lib/api';
import { useAppStore } from '../../lib/app-store';
import { useTheme } from '../../lib/use-theme';
import { MainRouter } from './router';

interface UpdatePayload {
  version?: unknown;
  notes?: unknown;
}

function offerUpdate(payload: UpdatePayload | null): void {
  if (payload === null || typeof payload.version !== 'string') return;
  const notes = typeof payload.notes === 'string' ? payload.notes : '';
  useAppStore.getState().setUpdateAvailable({ version: payload.version, notes });
}

export default function MainApp() {
  useTheme();

  useEffect(() => {
    let mounted = true;
    api
      .getUpdateInfo()
      .then((info) => mounted && info.available && offerUpdate(info))
      .catch(() => undefined);
    const stop = listen<UpdatePayload | null>('update_available', offerUpdate);
    return () => {
      mounted = false;
      stop();
    };
  }, []);

  // Declared last and run after the effects of every child, so the router's
  // and the layout's listeners are in place when the shell hands over what
  // it kept for this window (a pending "navigate", a permission notice).
  useEffect(() => {
    pageReady().catch((error: unknown) => console.error('[ipc] page_ready failed:', error));
  }, []);

  return <MainRouter />;
}
