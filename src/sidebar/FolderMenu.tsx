import { useEffect, useRef } from 'react';

export interface FolderMenuProps {
  menu: { path: string; x: number; y: number };
  onClose: () => void;
  onNewFolder: (path: string) => void;
  onMove: (path: string) => void;
}

const menuWidth = 208;

/** Where the menu goes: at the pointer, kept 8 px inside the window. */
export function folderMenuPlacement(x: number, y: number, width: number, height: number): { left: number; top: number } {
  return { left: Math.max(8, Math.min(x, width - 210)), top: Math.max(8, Math.min(y, height - 100)) };
}

export function FolderMenu({ menu, onClose, onNewFolder, onMove }: FolderMenuProps) {
  const first = useRef<HTMLButtonElement>(null);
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

  const place = folderMenuPlacement(menu.x, menu.y, window.innerWidth, window.innerHeight);
  const act = (action: (path: string) => void) => () => {
    action(menu.path);
    onClose();
  };
  return (
    <>
      <button
        type="button"
        aria-label="Close folder menu"
        tabIndex={-1}
        className="fixed inset-0 z-40 cursor-default bg-transparent"
        onClick={onClose}
      />
      <div
        role="menu"
        aria-label={`Actions for folder ${menu.path}`}
        style={{ left: place.left, top: place.top, width: menuWidth }}
        className="fixed z-50 rounded-lg border bg-white p-1 shadow-xl dark:bg-slate-900"
      >
        <button ref={first} type="button" role="menuitem" className="menu-action" onClick={act(onNewFolder)}>
          New Folder Inside…
        </button>
        <button type="button" role="menuitem" className="menu-action" onClick={act(onMove)}>
          Rename or Move…
        </button>
      </div>
    </>
  );
}
