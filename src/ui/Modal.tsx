import { useRef, type ReactNode } from 'react';
import { useEscape } from './escape';
import { useFocusTrap } from './focus-trap';

/** A dialog over the whole window. `holdFocus` keeps the keyboard in it until it is answered or put away. */
export function Modal({
  label,
  wide = false,
  holdFocus = false,
  onEscape,
  children,
}: {
  label: string;
  wide?: boolean;
  holdFocus?: boolean;
  onEscape: () => void;
  children?: ReactNode;
}) {
  useEscape(onEscape);
  const box = useRef<HTMLDivElement>(null);
  useFocusTrap(box, holdFocus);
  return (
    <div className="fixed inset-0 z-40 flex items-center justify-center bg-slate-950/40 p-4">
      <div
        ref={box}
        tabIndex={-1}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        className={`w-full ${wide ? 'max-w-2xl' : 'max-w-lg'} animate-fade-in outline-none rounded-2xl border bg-white p-6 shadow-2xl dark:bg-slate-900`}
      >
        {children}
      </div>
    </div>
  );
}
