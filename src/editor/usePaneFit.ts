import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';

/**
 * The scrolling pane around the page, and whether the text and the drawing fit it so that it
 * neither scrolls nor shows a bar.
 */
export function usePaneFit(textHeight: number, drawingHeight: number, lineHeight: number, setScroller: (element: HTMLDivElement | null) => void) {
  // The twelve blank lines below the text are room to scroll into, not content: while the text
  // and the drawing fit the pane with a line to spare, the pane neither scrolls nor shows a bar.
  const scrollerElement = useRef<HTMLDivElement | null>(null);
  const [paneHeight, setPaneHeight] = useState(0);
  const fits = textHeight > 0 && Math.max(textHeight - 12 * lineHeight, drawingHeight) + lineHeight <= paneHeight;
  const scrollerRefs = useCallback(
    (element: HTMLDivElement | null) => {
      scrollerElement.current = element;
      setScroller(element);
    },
    [setScroller],
  );
  useEffect(() => {
    const element = scrollerElement.current;
    if (!element) return;
    setPaneHeight(element.clientHeight);
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setPaneHeight(element.clientHeight));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  useLayoutEffect(() => {
    if (fits && scrollerElement.current && scrollerElement.current.scrollTop !== 0) scrollerElement.current.scrollTop = 0;
  }, [fits]);
  return { scrollerElement, scrollerRefs, fits };
}
