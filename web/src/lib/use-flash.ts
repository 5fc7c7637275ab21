// A flag that turns itself off after a while ("Copied!", "Sent!").
import { useCallback, useEffect, useState } from 'react';

export function useFlash(ms: number): [boolean, () => void] {
  const [on, setOn] = useState(false);
  useEffect(() => {
    if (!on) return undefined;
    const timer = setTimeout(() => setOn(false), ms);
    return () => clearTimeout(timer);
  }, [on, ms]);
  return [on, useCallback(() => setOn(true), [])];
}
