import type { ReactNode } from 'react';
import { useEscape } from './escape';

export function Modal({
  label,
  wide = false,
  onEscape,
  children,
}: {
  label: string;
  wide?: boolean;
  onEscape: () => void;
  children?: ReactNode;
}) {
  useEscape(onEscape);
  return (
    <div className="fixed inset-0 z-40 flex items-center justify-center bg-slate-950/40 p-4">
      <div
        role="dialog"
        aria-modal="true"
        aria-label={label}
        className={`w-full ${wide ? 'max-w-2xl' : 'max-w-lg'} animate-fade-in rounded-2xl border bg-white p-6 shadow-2xl dark:bg-slate-900`}
      >
        {children}
      </div>
    </div>
  );
}
