import type { ReactNode } from 'react';
import { Modal } from '../ui/Modal';

/** A dialog of the Notes view, headed by its own name. */
export function TitledDialog({
  label,
  wide,
  holdFocus,
  onEscape,
  children,
}: {
  label: string;
  wide?: boolean;
  holdFocus?: boolean;
  onEscape: () => void;
  children: ReactNode;
}) {
  return (
    <Modal label={label} wide={wide} holdFocus={holdFocus} onEscape={onEscape}>
      <h2 className="text-base font-semibold text-slate-800 dark:text-slate-100">{label}</h2>
      {children}
    </Modal>
  );
}
