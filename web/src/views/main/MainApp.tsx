// The main window's application root (loaded on demand by the entry).
import { useEffect } from 'react';
import { pageReady } from '../../ipc';
import { MainRouter } from './router';

export default function MainApp() {
  // Runs after the effects of every child (the router's and the layout's
  // listeners are registered by then), so the shell may hand over what it
  // kept for this window.
  useEffect(() => {
    pageReady().catch((error: unknown) => console.error('[ipc] page_ready failed:', error));
  }, []);

  return <MainRouter />;
}
