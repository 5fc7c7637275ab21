// A flag that turns itself off after a while ("Copied!", "Sent!"), or at
// once when what it marked has changed.
import { useCallback, useEffect, useState } from 'react';

export function useFlash(ms: number): [boolean, () => void, () => void] {
  const [on, setOn] = useState(false);
  useEffect(() => {
    if (!on) return undefined;
    const timer = setTimeout(() => setOn(false), ms);
    return () => clearTimeout(timer);
  }, [on, ms]);
  return [on, useCallback(() => setOn(true), []), useCallback(() => setOn(false), [])];
}
