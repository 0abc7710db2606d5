import { useEffect, useRef } from 'react';
import type { Position } from '../ui/view-types';

export interface NoteMenuProps {
  path: string;
  position: Position;
  onOpen: (path: string) => void;
  onOpenInNewTab: (path: string) => void;
  onClose: () => void;
}

const menuWidth = 176;

/** Context menu of a note file; every document opens as a tab, so both items open or activate it. */
export function NoteMenu({ path, position, onOpen, onOpenInNewTab, onClose }: NoteMenuProps) {
  const first = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    first.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  const left = Math.max(8, Math.min(position.x, window.innerWidth - 190));
  const top = Math.max(8, Math.min(position.y, window.innerHeight - 100));
  const choose = (handler: (path: string) => void) => () => {
    handler(path);
    onClose();
  };
  return (
    <>
      <button type="button" aria-label="Close note menu" className="fixed inset-0 z-40 cursor-default" onClick={onClose} />
      <div
        role="menu"
        aria-label={`Actions for ${path}`}
        style={{ left, top, width: menuWidth }}
        className="fixed z-50 rounded-lg border bg-white p-1 shadow-xl dark:bg-slate-900"
      >
        <button ref={first} type="button" role="menuitem" className="menu-action" onClick={choose(onOpen)}>
          Open
        </button>
        <button type="button" role="menuitem" className="menu-action" onClick={choose(onOpenInNewTab)}>
          Open in New Tab
        </button>
      </div>
    </>
  );
}
