import { useEffect, type RefObject } from 'react';

const focusable = 'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/**
 * While `active`, the focus stays inside `container`: it goes there when the container appears
 * (to the container itself, so that a key typed at that moment, a space or Return, presses no
 * button), comes back whenever it leaves, and Tab cycles through the container's controls. What
 * is typed while a dialog asks goes nowhere behind it.
 */
export function useFocusTrap(container: RefObject<HTMLElement>, active = true): void {
  useEffect(() => {
    const box = container.current;
    if (!active || !box) return undefined;
    const inside = (node: EventTarget | null) => node instanceof Node && box.contains(node);
    // A dialog that opens over this one (the question before the window closes) has the keys.
    const inOtherDialog = (node: EventTarget | null) =>
      node instanceof Element && !inside(node) && node.closest('[aria-modal="true"]') !== null;
    // A dialog of a view that is not shown (the Notes view behind the Board) holds nothing.
    const shown = () => box.isConnected && box.closest('[aria-hidden="true"]') === null;
    const hold = () => {
      const now = document.activeElement;
      if (shown() && !inside(now) && !inOtherDialog(now)) box.focus({ preventScroll: true });
    };
    hold();
    const onFocusIn = (event: FocusEvent) => {
      if (!inside(event.target) && !inOtherDialog(event.target)) hold();
    };
    // A click on the backdrop takes the focus to nothing at all; it comes back at once.
    const onFocusOut = (event: FocusEvent) => {
      if (!inside(event.relatedTarget) && !inOtherDialog(event.relatedTarget)) setTimeout(hold, 0);
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (!shown() || inOtherDialog(event.target)) return;
      if (event.key !== 'Tab') {
        if (!inside(event.target)) {
          event.preventDefault();
          hold();
        }
        return;
      }
      const controls = [...box.querySelectorAll<HTMLElement>(focusable)];
      const current = document.activeElement;
      const first = controls[0];
      const last = controls[controls.length - 1];
      if (!first || !last) {
        event.preventDefault();
        return;
      }
      if (event.shiftKey && (current === first || current === box)) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && (current === last || !inside(current))) {
        event.preventDefault();
        first.focus();
      }
    };
    document.addEventListener('focusin', onFocusIn, true);
    box.addEventListener('focusout', onFocusOut);
    window.addEventListener('keydown', onKeyDown, true);
    return () => {
      document.removeEventListener('focusin', onFocusIn, true);
      box.removeEventListener('focusout', onFocusOut);
      window.removeEventListener('keydown', onKeyDown, true);
    };
  }, [container, active]);
}
