import { useCallback, useEffect, useRef, useState } from 'react';
import type { RunHandler } from './section-layout';

/**
 * A handler keeps the dialog open until it has shown its outcome, and one runs at a time: a
 * second press would start the same restore or merge again.
 */
export function useOneHandler() {
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const run: RunHandler = useCallback((work) => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    void work().finally(() => {
      busyRef.current = false;
      if (mounted.current) setBusy(false);
    });
  }, []);
  return { busy, busyRef, run };
}
