import { useEffect, useRef } from 'react';
import type { Position } from './view-types';

export interface MenuItem {
  label: string;
  onSelect: () => void;
}

export interface MenuProps {
  /** The menu's accessible name. */
  label: string;
  /** The accessible name of the backdrop that closes it. */
  closeLabel: string;
  position: Position;
  width: number;
  /** How far left of the window's right edge the menu may start, so that it stays inside. */
  rightReach: number;
  items: readonly MenuItem[];
  onClose: () => void;
}

/** Where a menu goes: at the pointer, kept inside the window and at least 8 px from its top left. */
export function menuPlacement(
  x: number,
  y: number,
  windowWidth: number,
  windowHeight: number,
  rightReach: number,
): { left: number; top: number } {
  return { left: Math.max(8, Math.min(x, windowWidth - rightReach)), top: Math.max(8, Math.min(y, windowHeight - 100)) };
}

/**
 * A context menu: its first item takes the focus when it opens, Escape anywhere or a click
 * beside it closes it, and choosing an item acts and then closes it.
 */
export function Menu({ label, closeLabel, position, width, rightReach, items, onClose }: MenuProps) {
  const first = useRef<HTMLButtonElement>(null);
  // Only when it opens: the host re-renders with a new onClose, which must not pull the focus back.
  useEffect(() => {
    first.current?.focus();
  }, []);
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [onClose]);

  const place = menuPlacement(position.x, position.y, window.innerWidth, window.innerHeight, rightReach);
  return (
    <>
      <button
        type="button"
        aria-label={closeLabel}
        tabIndex={-1}
        className="fixed inset-0 z-40 cursor-default bg-transparent"
        onClick={onClose}
      />
      <div
        role="menu"
        aria-label={label}
        style={{ left: place.left, top: place.top, width }}
        className="fixed z-50 rounded-lg border bg-white p-1 shadow-xl dark:bg-slate-900"
      >
        {items.map((item, index) => (
          <button
            key={item.label}
            ref={index === 0 ? first : undefined}
            type="button"
            role="menuitem"
            className="menu-action"
            onClick={() => {
              item.onSelect();
              onClose();
            }}
          >
            {item.label}
          </button>
        ))}
      </div>
    </>
  );
}
