import { useCallback, useLayoutEffect, useRef, useState, type UIEvent } from 'react';

export const sidebarRowHeight = 28;
const overscanRows = 8;
// Before the first measurement (and where nothing is laid out) a tall window's worth of rows.
const unmeasuredViewport = 1200;

export interface RowWindow {
  scrollRef: (element: HTMLDivElement | null) => void;
  onScroll: (event: UIEvent<HTMLDivElement>) => void;
  /** First row to build. */
  start: number;
  /** One past the last row to build. */
  end: number;
  totalHeight: number;
}

/**
 * Which of `count` rows of equal height fall in (or near) the scrolled view: only those are
 * built, so a Workspace of many thousand notes costs no more to draw than a small one.
 */
export function useRowWindow(count: number, rowHeight = sidebarRowHeight): RowWindow {
  const [scrollTop, setScrollTop] = useState(0);
  const [viewport, setViewport] = useState(0);
  const element = useRef<HTMLDivElement | null>(null);
  const observer = useRef<ResizeObserver | null>(null);

  const scrollRef = useCallback((node: HTMLDivElement | null) => {
    observer.current?.disconnect();
    observer.current = null;
    element.current = node;
    if (!node) return;
    setViewport(node.clientHeight);
    if (typeof ResizeObserver === 'function') {
      // A list that was hidden (the tree under a search) has lost its scroll offset when it
      // shows again, without a scroll event.
      observer.current = new ResizeObserver(() => {
        setViewport(node.clientHeight);
        setScrollTop(node.scrollTop);
      });
      observer.current.observe(node);
    }
  }, []);

  // A shorter list can leave the old scroll offset past its end; the browser clamps the
  // offset without always telling us, so read it back.
  useLayoutEffect(() => {
    const node = element.current;
    if (node && node.scrollTop !== scrollTop) setScrollTop(node.scrollTop);
  }, [count, scrollTop]);

  const onScroll = useCallback((event: UIEvent<HTMLDivElement>) => setScrollTop(event.currentTarget.scrollTop), []);

  const height = viewport > 0 ? viewport : unmeasuredViewport;
  const start = Math.max(0, Math.floor(scrollTop / rowHeight) - overscanRows);
  const end = Math.min(count, Math.ceil((scrollTop + height) / rowHeight) + overscanRows);
  return { scrollRef, onScroll, start, end, totalHeight: count * rowHeight };
}
