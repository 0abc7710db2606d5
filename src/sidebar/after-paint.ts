import { useEffect, useState } from 'react';

/**
 * `value`, given back once the frame after its change has been painted. A key typed into the
 * search field is painted first and the results that follow it come in a frame of their own, so
 * the key never waits for them; keys typed faster than frames are shown by one render of the
 * results of the last of them.
 */
export function useValueAfterPaint<T>(value: T): T {
  const [shown, setShown] = useState(value);
  useEffect(() => {
    let timer = 0;
    // The frame's callbacks run before it is painted; a task queued from one runs after.
    const frame = window.requestAnimationFrame(() => {
      timer = window.setTimeout(() => setShown(value));
    });
    return () => {
      window.cancelAnimationFrame(frame);
      window.clearTimeout(timer);
    };
  }, [value]);
  return shown;
}
