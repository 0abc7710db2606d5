import { useEffect, useRef } from 'react';
import { keyOf } from './keys';

// Open dialogs and overlays, the latest on top: Escape closes only the one the user sees first.
const stack: { current: () => void }[] = [];

function onKeyDown(event: KeyboardEvent): void {
  if (event.isComposing || keyOf(event) !== 'Escape') return;
  const top = stack[stack.length - 1];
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
export function useEscape(onEscape: () => void, active = true): void {
  const handler = useRef(onEscape);
  handler.current = onEscape;
  useEffect(() => {
    if (!active) return undefined;
    const entry = { current: () => handler.current() };
    if (stack.length === 0) window.addEventListener('keydown', onKeyDown, true);
    stack.push(entry);
    return () => {
      stack.splice(stack.indexOf(entry), 1);
      if (stack.length === 0) window.removeEventListener('keydown', onKeyDown, true);
    };
  }, [active]);
}
