// A React root in a test file's jsdom document: a fresh one for each test,
// unmounted after it. Rendering and clock moves run inside act, so effects
// and state updates have landed when they return.
import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, vi } from 'vitest';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}

export interface TestRoot {
  show(element: ReactNode): Promise<void>;
  // Moves vitest's fake clock on.
  advance(ms: number): Promise<void>;
  host(): HTMLElement;
}

// Registers the file's hooks; call it once, at the top of the file.
export function rootPerTest(): TestRoot {
  globalThis.IS_REACT_ACT_ENVIRONMENT = true;
  let root: Root | null = null;
  let host: HTMLElement | null = null;

  beforeEach(() => {
    host = document.createElement('div');
    document.body.append(host);
    root = createRoot(host);
  });

  afterEach(async () => {
    await act(async () => root?.unmount());
    host?.remove();
    root = null;
    host = null;
  });

  const mounted = (): Root => {
    if (root === null) throw new Error('no root outside a test');
    return root;
  };
  return {
    show: (element) => act(async () => mounted().render(element)),
    advance: (ms) => act(async () => void vi.advanceTimersByTime(ms)),
    host: () => {
      if (host === null) throw new Error('no root outside a test');
      return host;
    },
  };
}
