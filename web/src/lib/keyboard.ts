// What makes a clickable card or panel usable from the keyboard as well.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';

// A card that opens something on a click: reachable with Tab and opened with
// Enter or Space, like a link (or a button, for one that acts). Keys pressed
// on a button inside the card are that button's own.
export function openable(onOpen: () => void, role: 'link' | 'button' = 'link') {
  return {
    role,
    tabIndex: 0,
    onClick: onOpen,
    onKeyDown: (event: KeyboardEvent<HTMLElement>) => {
      if (event.target !== event.currentTarget) return;
      if (event.key !== 'Enter' && event.key !== ' ') return;
      event.preventDefault();
      onOpen();
    },
  } as const;
}

// The focus ring of an element that is not a button or a field.
export const focusRing = 'outline-none focus-visible:ring-2 focus-visible:ring-ring';

// A panel that takes the focus while it is shown, so the keys (Escape
// among them) go to it, and gives the focus back to where it was when it
// goes.
export function usePanelFocus<T extends HTMLElement>(shown: boolean) {
  const panel = useRef<T>(null);
  useEffect(() => {
    if (!shown) return;
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    panel.current?.focus();
    return () => {
      if (before?.isConnected) before.focus();
    };
  }, [shown]);
  return panel;
}

// A drop-down list under its toggle button (the box's first button): it
// closes on Escape, giving the focus back to the toggle, and on a press
// anywhere outside the box.
export function useDropDown<T extends HTMLElement>() {
  const [open, setOpen] = useState(false);
  const box = useRef<T>(null);
  useEffect(() => {
    if (!open) return;
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      // Taken before anything else hears it: a dialog around the list stays.
      event.stopPropagation();
      setOpen(false);
      box.current?.querySelector('button')?.focus();
    };
    const onPress = (event: PointerEvent) => {
      if (event.target instanceof Node && box.current?.contains(event.target)) return;
      setOpen(false);
    };
    window.addEventListener('keydown', onKey, true);
    document.addEventListener('pointerdown', onPress, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      document.removeEventListener('pointerdown', onPress, true);
    };
  }, [open]);
  return { open, setOpen, box };
}

type Move = (index: number, count: number) => number;
const forward: Move = (index, count) => (index + 1) % count;
const back: Move = (index, count) => (index - 1 + count) % count;

const nextKeys: Readonly<Record<string, Move>> = {
  ArrowRight: forward,
  ArrowLeft: back,
  Home: () => 0,
  End: (_, count) => count - 1,
};

const verticalKeys: typeof nextKeys = { ...nextKeys, ArrowDown: forward, ArrowUp: back };

// A row of choices that is one stop of the Tab key: the chosen one takes
// the focus, and the arrow keys (Home, End) choose and focus another.
function roving<T extends string>(
  keys: typeof nextKeys,
  itemId: (value: T) => string,
  values: readonly T[],
  chosen: T,
  onChoose: (value: T) => void,
) {
  return {
    onKeyDown: (event: KeyboardEvent<HTMLElement>) => {
      const move = keys[event.key];
      if (move === undefined || values.length === 0) return;
      event.preventDefault();
      const next = values[move(Math.max(0, values.indexOf(chosen)), values.length)];
      if (next === undefined) return;
      onChoose(next);
      document.getElementById(itemId(next))?.focus();
    },
    item: (value: T) => ({
      id: itemId(value),
      tabIndex: value === chosen ? 0 : -1,
      onClick: () => onChoose(value),
    }),
  };
}

// Tabs over one panel; the panel names the tab that shows it. `name` keeps
// the ids of one page's tabs apart.
export function tabs<T extends string>(name: string, values: readonly T[], chosen: T, onChoose: (value: T) => void) {
  const tabId = (value: T) => `${name}-tab-${value}`;
  const panelId = `${name}-panel`;
  const row = roving(nextKeys, tabId, values, chosen, onChoose);
  return {
    list: { role: 'tablist', onKeyDown: row.onKeyDown },
    tab: (value: T) => ({ ...row.item(value), role: 'tab', 'aria-selected': value === chosen, 'aria-controls': panelId }),
    panel: { id: panelId, role: 'tabpanel', 'aria-labelledby': tabId(chosen) },
  } as const;
}

// A group of radio buttons, the arrow keys moving the choice.
export function radios<T extends string>(name: string, values: readonly T[], chosen: T, onChoose: (value: T) => void) {
  const row = roving(verticalKeys, (value: T) => `${name}-radio-${value}`, values, chosen, onChoose);
  return {
    group: { role: 'radiogroup', onKeyDown: row.onKeyDown },
    radio: (value: T) => ({ ...row.item(value), role: 'radio', 'aria-checked': value === chosen }),
  } as const;
}

// What one tab of `tabs` puts on its button.
export type TabProps = ReturnType<ReturnType<typeof tabs>['tab']>;
