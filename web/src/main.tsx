// The entry: one page for every window, showing the view its label names.
// No StrictMode: its doubled effects would take `pendingNavFilter` twice and
// register listeners twice.
import { createRoot } from 'react-dom/client';
import { createElement, lazy, Suspense, type ReactNode } from 'react';
import { windowLabel } from './ipc';
import { isSmallWindow, smallView } from './views';
import './styles.css';

const MainApp = lazy(() => import('./views/main/MainApp'));

// The label is read once: a reload shows the same view again. While a
// view's module loads, the window shows its theme's background (none in a
// see-through window).
function viewFor(label: string): ReactNode {
  const View = isSmallWindow(label) ? smallView(label) : MainApp;
  if (View === undefined) return null;
  return <Suspense fallback={<div className="view-loading fixed inset-0 bg-[var(--first-frame,hsl(var(--background)))]" />}>{createElement(View)}</Suspense>;
}

const root = document.getElementById('root');
if (root !== null) createRoot(root).render(viewFor(windowLabel()));
