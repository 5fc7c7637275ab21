// The main window's router: in memory, starting at "/" (the window's own
// address is not a route), every page a child of AppLayout.
import { Suspense, useEffect, useMemo } from 'react';
import { createMemoryRouter, RouterProvider, type RouteObject } from 'react-router';
import { CentredSpinner } from '../../components/Spinner';
import { listen } from '../../ipc';
import { useAppStore } from '../../lib/app-store';
import { AppLayout } from './AppLayout';
import { routedPages } from './pages';

function routes(): RouteObject[] {
  const children: RouteObject[] = routedPages().map(({ path, Page }) => {
    const element =
      Page === null ? null : (
        <Suspense fallback={<CentredSpinner />}>
          <Page />
        </Suspense>
      );
    return path === '' ? { index: true, element } : { path, element };
  });
  return [{ path: '/', element: <AppLayout />, children }];
}

interface NavigatePayload {
  path?: unknown;
  filter?: unknown;
}

// A "navigate" event: its filter (when present) is kept for the memories
// page before the router moves, so the page finds it when it mounts.
export function followNavigate(payload: NavigatePayload | null, navigate: (path: string) => unknown): void {
  if (payload === null || typeof payload !== 'object' || typeof payload.path !== 'string') return;
  if (typeof payload.filter === 'string') useAppStore.getState().setPendingNavFilter(payload.filter);
  navigate(payload.path);
}

export function MainRouter() {
  const router = useMemo(() => createMemoryRouter(routes(), { initialEntries: ['/'] }), []);

  useEffect(
    () => listen<NavigatePayload | null>('navigate', (payload) => followNavigate(payload, (path) => router.navigate(path))),
    [router],
  );

  return <RouterProvider router={router} />;
}
