import type { ReactNode } from 'react';
import type { Position } from './view-types';

export function Menu({ label, position, children }: { label: string; position: Position; children?: ReactNode }) {
  return (
    <div
      role="menu"
      aria-label={label}
      style={{ left: position.x, top: position.y }}
      className="fixed z-50 min-w-[200px] rounded-lg border bg-white p-1 shadow-xl dark:bg-slate-900"
    >
      {children}
    </div>
  );
}
