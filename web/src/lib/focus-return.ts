// Back to a page puts the focus where it was when the user left it: on the
// card or row they opened, marked with `data-focus-key`, once the page has
// drawn it again. Without this the focus falls to the document's body and a
// keyboard user starts over at the sidebar.
import { useEffect, useRef } from 'react';
import { useLocation, useNavigationType } from 'react-router';

export const focusKey = (key: string) => ({ 'data-focus-key': key });

// How long a page returned to may take to draw the element again.
const waitLimit = 10_000;

function keyOf(element: Element | null): string | null {
  return element?.closest<HTMLElement>('[data-focus-key]')?.dataset.focusKey ?? null;
}

function focusWhenShown(key: string): () => void {
  const selector = `[data-focus-key="${CSS.escape(key)}"]`;
  const tryFocus = () => {
    const element = document.querySelector<HTMLElement>(selector);
    // The user has moved on meanwhile: theirs is the focus.
    if (element === null || (document.activeElement !== null && document.activeElement !== document.body)) return element !== null;
    element.focus();
    return true;
  };
  if (tryFocus()) return () => undefined;
  const observer = new MutationObserver(() => {
    if (tryFocus()) stop();
  });
  const timer = setTimeout(() => stop(), waitLimit);
  const stop = () => {
    observer.disconnect();
    clearTimeout(timer);
  };
  observer.observe(document.body, { childList: true, subtree: true });
  return stop;
}

export function useFocusReturn(): void {
  const location = useLocation();
  const navigationType = useNavigationType();
  // Each visited entry's last focused key.
  const left = useRef(new Map<string, string>());
  const current = useRef(location.key);

  useEffect(() => {
    const onFocus = (event: FocusEvent) => {
      const key = keyOf(event.target instanceof Element ? event.target : null);
      if (key !== null) left.current.set(current.current, key);
    };
    document.addEventListener('focusin', onFocus);
    return () => document.removeEventListener('focusin', onFocus);
  }, []);

  useEffect(() => {
    current.current = location.key;
    if (navigationType !== 'POP') return undefined;
    const key = left.current.get(location.key);
    return key === undefined ? undefined : focusWhenShown(key);
  }, [location.key, navigationType]);
}
