import { useCallback, useEffect, useLayoutEffect, useRef, useState, type MutableRefObject } from 'react';
import { flushSync } from 'react-dom';

/**
 * Lines of the text area's bottom padding that reach below the page (the style sheet gives the
 * text area that many more lines of it than the page keeps blank). Its content is then always
 * taller than its box, so its scroll height is the height of the text: the engine lays the text
 * out once, for the text area, and the page takes its height from there.
 */
export const overhangLines = 6;

/**
 * The page's natural height, the text with its blank lines below as the text area lays it out,
 * and `measure`, which reads it again. Measured before the first paint of a text from outside
 * (`outsideChanges`) and whenever the text area is resized.
 */
export function useTextHeight(ownTextarea: MutableRefObject<HTMLTextAreaElement | null>, lineHeight: number, outsideChanges: number) {
  const [textHeight, setTextHeight] = useState(0);
  const heldHeight = useRef(0);
  const measure = useCallback(() => {
    const textarea = ownTextarea.current;
    if (!textarea) return;
    if (textarea.scrollTop !== 0) textarea.scrollTop = 0;
    const overhang = overhangLines * lineHeight;
    let content = textarea.scrollHeight;
    // Content that fits its box shows only the box's height. A page that stands taller for
    // another reason (the window, the drawing) needs no more; one that stands on the text's
    // last height lost more than the overhang at once, and its box is let go for one look.
    if (content <= textarea.clientHeight) {
      if (heldHeight.current + overhang <= textarea.clientHeight) return;
      textarea.style.height = '0px';
      content = textarea.scrollHeight;
      textarea.style.height = '';
    }
    const height = Math.max(0, content - overhang);
    if (height === heldHeight.current) return;
    heldHeight.current = height;
    setTextHeight(height);
  }, [ownTextarea, lineHeight]);

  // Before the first paint of a text from outside: restoring a tab's scroll needs its height.
  useLayoutEffect(measure, [measure, outsideChanges]);

  // A new width wraps the text anew, and a page that grows or shrinks for another reason (the
  // window, the drawing) may uncover a text height held from before.
  useEffect(() => {
    const textarea = ownTextarea.current;
    if (!textarea || typeof ResizeObserver === 'undefined') return;
    // Applied within the frame that resized it, so the page never paints short.
    const observer = new ResizeObserver(() => flushSync(measure));
    observer.observe(textarea);
    return () => observer.disconnect();
  }, [ownTextarea, measure]);

  return { textHeight, measure };
}
