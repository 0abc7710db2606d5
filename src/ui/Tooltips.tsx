import { useEffect, useState } from 'react';

/** How long the pointer rests on an element before its tooltip shows. */
export const tooltipDelayMs = 600;
const gap = 6;
const margin = 8;

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/**
 * Where a tooltip of this size goes for an element at `target`: below it, or above it when it
 * does not fit below, never over it; centred on it and moved sideways as far as needed to stay
 * inside the window.
 */
export function tooltipPlacement(target: Box, size: { width: number; height: number }, view: { width: number; height: number }) {
  const below = target.top + target.height + gap;
  const above = target.top - gap - size.height;
  const top = below + size.height <= view.height - margin || above < margin ? below : above;
  const centred = target.left + target.width / 2 - size.width / 2;
  const left = Math.max(margin, Math.min(centred, view.width - margin - size.width));
  return { left, top };
}

interface Shown {
  text: string;
  target: Box;
}

/**
 * Draws the tooltips of the page's `title` attributes itself. The engine's own tooltip sits at
 * the pointer, over the item it describes, and can run past the window's edge; this one stays
 * beside the element and inside the window. The desktop shell turns the engine's off.
 */
export function Tooltips() {
  const [shown, setShown] = useState<Shown | null>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    let current: Element | null = null;
    let visible = false;
    // Runs on every key press: with nothing pending or shown it does nothing at all.
    const hide = () => {
      if (current === null && !visible) return;
      clearTimeout(timer);
      timer = undefined;
      current = null;
      if (!visible) return;
      visible = false;
      setShown(null);
      setPlace(null);
    };
    const over = (event: PointerEvent) => {
      const element = event.target instanceof Element ? event.target.closest('[title]') : null;
      if (element === current) return;
      hide();
      const text = element?.getAttribute('title');
      if (!element || !text) return;
      current = element;
      timer = setTimeout(() => {
        if (!current?.isConnected) return;
        const box = current.getBoundingClientRect();
        visible = true;
        setShown({ text, target: { left: box.left, top: box.top, width: box.width, height: box.height } });
      }, tooltipDelayMs);
    };
    const leaveWindow = (event: PointerEvent) => {
      if (event.relatedTarget === null) hide();
    };
    window.addEventListener('pointerover', over, true);
    window.addEventListener('pointerout', leaveWindow, true);
    // Anything the user does next makes the tooltip stale.
    for (const type of ['pointerdown', 'keydown', 'wheel', 'scroll', 'blur', 'resize']) window.addEventListener(type, hide, true);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('pointerover', over, true);
      window.removeEventListener('pointerout', leaveWindow, true);
      for (const type of ['pointerdown', 'keydown', 'wheel', 'scroll', 'blur', 'resize']) window.removeEventListener(type, hide, true);
    };
  }, []);

  if (!shown) return null;
  return (
    <div
      role="tooltip"
      ref={(element) => {
        if (!element || place) return;
        const size = element.getBoundingClientRect();
        setPlace(tooltipPlacement(shown.target, size, { width: window.innerWidth, height: window.innerHeight }));
      }}
      style={place ?? { left: 0, top: 0, visibility: 'hidden' }}
      className="pointer-events-none fixed z-[60] max-w-[320px] break-words rounded-md bg-slate-900 px-2 py-1 text-xs text-white shadow-lg dark:bg-slate-100 dark:text-slate-900"
    >
      {shown.text}
    </div>
  );
}
