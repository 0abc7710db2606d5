import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

export interface WindowedRange {
  /** Index of the first mounted item. */
  start: number;
  /** One past the last mounted item. */
  end: number;
  /** Space taken by the items above the mounted ones, in pixels. */
  before: number;
  /** Space taken by the items below them. */
  after: number;
}

// Before the scroll area has a size (not laid out yet, or hidden behind the other view) it is
// taken to be this tall, so that a first paint shows a screenful rather than nothing.
const fallbackViewport = 1200;

/**
 * Mounts only the items of a scrolling list that are in or near view. Every mounted drag item
 * is drawn again at each drop, so a long column must not mount all of its cards. Heights are
 * measured as items mount and estimated until then.
 */
export function useWindowedList(keys: readonly string[], estimate: number, overscan: number) {
  const heights = useRef(new Map<string, number>());
  const [measured, setMeasured] = useState(0);
  const [view, setView] = useState({ top: 0, height: 0 });
  const scrollElement = useRef<HTMLElement | null>(null);
  const itemObserver = useRef<ResizeObserver | null>(null);
  const observedKey = useRef(new WeakMap<Element, string>());
  const refCallbacks = useRef(new Map<string, (element: HTMLElement | null) => void>());
  const mountedElements = useRef(new Map<string, HTMLElement>());

  const readView = useCallback(() => {
    const element = scrollElement.current;
    if (!element) return;
    const next = { top: element.scrollTop, height: element.clientHeight };
    setView((previous) => (previous.top === next.top && previous.height === next.height ? previous : next));
  }, []);

  const record = useCallback((key: string, height: number) => {
    if (height <= 0 || heights.current.get(key) === height) return;
    heights.current.set(key, height);
    setMeasured((count) => count + 1);
  }, []);

  useEffect(() => {
    if (typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver((entries) => {
      for (const entry of entries) {
        const key = observedKey.current.get(entry.target);
        if (key !== undefined) record(key, (entry.target as HTMLElement).offsetHeight);
      }
    });
    itemObserver.current = observer;
    for (const [key, element] of mountedElements.current) {
      observedKey.current.set(element, key);
      observer.observe(element);
    }
    return () => {
      observer.disconnect();
      itemObserver.current = null;
    };
  }, [record]);

  const scrollRef = useCallback(
    (element: HTMLElement | null) => {
      const previous = scrollElement.current;
      if (previous === element) return;
      if (previous) previous.removeEventListener('scroll', readView);
      scrollElement.current = element;
      if (element) {
        element.addEventListener('scroll', readView, { passive: true });
        readView();
      }
    },
    [readView],
  );

  useEffect(() => {
    const element = scrollElement.current;
    if (!element || typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(readView);
    observer.observe(element);
    return () => observer.disconnect();
  }, [readView]);

  const itemRef = useCallback(
    (key: string) => {
      let callback = refCallbacks.current.get(key);
      if (!callback) {
        callback = (element: HTMLElement | null) => {
          const previous = mountedElements.current.get(key);
          if (previous && previous !== element) {
            itemObserver.current?.unobserve(previous);
            mountedElements.current.delete(key);
          }
          if (!element) return;
          mountedElements.current.set(key, element);
          observedKey.current.set(element, key);
          itemObserver.current?.observe(element);
          record(key, element.offsetHeight);
        };
        refCallbacks.current.set(key, callback);
      }
      return callback;
    },
    [record],
  );

  const range = useMemo((): WindowedRange => {
    const viewport = view.height > 0 ? view.height : fallbackViewport;
    const low = view.top - overscan;
    const high = view.top + viewport + overscan;
    let offset = 0;
    let start = keys.length;
    let end = keys.length;
    let before = 0;
    for (let index = 0; index < keys.length; index += 1) {
      const height = heights.current.get(keys[index]) ?? estimate;
      if (start === keys.length && offset + height > low) {
        start = index;
        before = offset;
      }
      if (offset >= high) {
        end = index;
        break;
      }
      offset += height;
    }
    if (start > end) start = end;
    let after = 0;
    for (let index = end; index < keys.length; index += 1) after += heights.current.get(keys[index]) ?? estimate;
    return { start, end, before, after };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `measured` counts height changes kept in the ref; the range follows them
  }, [keys, view, estimate, overscan, measured]);

  return { scrollRef, itemRef, range };
}
