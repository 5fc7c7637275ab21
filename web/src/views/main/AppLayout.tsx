import * as Tooltip from '@radix-ui/react-tooltip';
import { Suspense, useEffect, useState } from 'react';
import { Outlet } from 'react-router';
import { CentredSpinner } from '../../components/Spinner';
import { listen } from '../../ipc';
import * as api from '../../lib/api';
import { useAppStore } from '../../lib/app-store';
import { useFocusReturn } from '../../lib/focus-return';
import { PermissionBanner, UpdateBanner } from './Banners';
import { QuickSaveDialog, useQuickSaveShortcut } from './QuickSaveDialog';
import { Sidebar } from './Sidebar';
import { TopBar } from './TopBar';

function useAccountAndPermission(): [boolean, (shown: boolean) => void] {
  const [permissionNeeded, setPermissionNeeded] = useState(false);
  useEffect(() => {
    let mounted = true;
    api
      .getConfigValue('user_name')
      .then((name) => mounted && name && useAppStore.getState().setUserName(name))
      .catch(() => undefined);
    const stopAuth = listen<{ name?: unknown } | null>('auth-complete', (payload) => {
      const name = payload?.name;
      if (typeof name === 'string' && name !== '') useAppStore.getState().setUserName(name);
    });
    const stopPermission = listen('screen_permission_needed', () => setPermissionNeeded(true));
    return () => {
      mounted = false;
      stopAuth();
      stopPermission();
    };
  }, []);
  return [permissionNeeded, setPermissionNeeded];
}

export function AppLayout() {
  const [permissionNeeded, setPermissionNeeded] = useAccountAndPermission();
  useQuickSaveShortcut();
  useFocusReturn();
  return (
    <Tooltip.Provider delayDuration={0}>
      <div className="flex h-screen w-screen overflow-hidden bg-background text-foreground">
        <Sidebar />
        <div className="flex min-w-0 flex-1 flex-col">
          <TopBar />
          <UpdateBanner />
          {permissionNeeded && <PermissionBanner onClose={() => setPermissionNeeded(false)} />}
          <main className="min-h-0 flex-1 overflow-y-auto">
            <Suspense fallback={<CentredSpinner />}>
              <Outlet />
            </Suspense>
          </main>
        </div>
        <QuickSaveDialog />
      </div>
    </Tooltip.Provider>
  );
}
