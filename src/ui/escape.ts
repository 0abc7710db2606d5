import { useEffect, useRef, type RefObject } from 'react';
import { keyOf } from './keys';

interface Layer {
  current: () => void;
  shown: () => boolean;
}

// Open dialogs and overlays, the latest on top: Escape closes only the one the user sees first.
const stack: Layer[] = [];

function onKeyDown(event: KeyboardEvent): void {
  if (event.isComposing || keyOf(event) !== 'Escape') return;
  // A dialog of a view that is not shown (the Notes view behind the Board) may have opened last;
  // the key is for the one on screen.
  const top = [...stack].reverse().find((layer) => layer.shown());
  if (!top) return;
  // Taken before anything under the dialog sees it: the dialog is all the user is in.
  event.preventDefault();
  event.stopPropagation();
  top.current();
}

/**
 * Escape runs `onEscape` while the caller is mounted (and `active`), wherever the focus is:
 * in a field of the dialog, on one of its buttons, or nowhere after a click on its background.
 */
export function useEscape(onEscape: () => void, active = true, element?: RefObject<HTMLElement>): void {
  const handler = useRef(onEscape);
  handler.current = onEscape;
  useEffect(() => {
    if (!active) return undefined;
    const entry: Layer = {
      current: () => handler.current(),
      shown: () => element?.current?.closest('[aria-hidden="true"]') == null,
    };
    if (stack.length === 0) window.addEventListener('keydown', onKeyDown, true);
    stack.push(entry);
    return () => {
      stack.splice(stack.indexOf(entry), 1);
      if (stack.length === 0) window.removeEventListener('keydown', onKeyDown, true);
    };
  }, [active, element]);
}
