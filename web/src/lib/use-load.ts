// A page's load: the answer to the latest request, dropped once the page
// has gone. A new `load` function is a new request (callers memoise it on
// what it depends on), and so is `reload`, whose promise ends when that
// request (or a newer one) has answered. A failure keeps the previous value.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useLatestRequest } from './latest';

export interface Loaded<T> {
  value: T;
  loading: boolean;
  // Until the first answer or failure (later reloads keep what is shown).
  firstLoad: boolean;
  failed: boolean;
  setValue: (value: T) => void;
  reload: () => Promise<void>;
}

interface Settled<T> {
  value: T;
  load: (() => Promise<T>) | null;
  round: number;
  failed: boolean;
}

export function useLoad<T>(load: () => Promise<T>, initial: T): Loaded<T> {
  const [settled, setSettled] = useState<Settled<T>>({ value: initial, load: null, round: 0, failed: false });
  const [round, setRound] = useState(0);
  const waiting = useRef<(() => void)[]>([]);
  const latest = useLatestRequest();

  useEffect(() => {
    const isLatest = latest.begin();
    const settle = (next: (previous: Settled<T>) => Settled<T>) => {
      if (!isLatest()) return;
      setSettled(next);
      for (const done of waiting.current.splice(0)) done();
    };
    load().then(
      (value) => settle(() => ({ value, load, round, failed: false })),
      () => settle((previous) => ({ ...previous, load, round, failed: true })),
    );
  }, [latest, load, round]);

  useEffect(() => {
    const pending = waiting.current;
    return () => {
      for (const done of pending.splice(0)) done();
    };
  }, []);

  const answered = settled.load === load && settled.round === round;
  return {
    value: settled.value,
    loading: !answered,
    firstLoad: settled.load === null,
    failed: answered && settled.failed,
    setValue: useCallback((value: T) => setSettled((previous) => ({ ...previous, value })), []),
    reload: useCallback(
      () =>
        new Promise<void>((resolve) => {
          waiting.current.push(resolve);
          setRound((n) => n + 1);
        }),
      [],
    ),
  };
}
