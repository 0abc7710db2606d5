import { useRef, type FormEvent, type KeyboardEvent, type ReactNode, type RefObject } from 'react';
import { useEscape } from './escape';
import { useFocusTrap } from './focus-trap';

const plainBox = 'animate-fade-in rounded-2xl border bg-white p-6 shadow-2xl dark:bg-slate-900';

export interface ModalProps {
  /** The dialog's name; or `labelledBy`, the id of the heading that names it. */
  label?: string;
  labelledBy?: string;
  describedBy?: string;
  wide?: boolean;
  holdFocus?: boolean;
  onEscape: () => void;
  /** A press on the shade around the dialog (not on the dialog) puts it away. */
  onBackdrop?: () => void;
  /** The shade's layer and tint. */
  shade?: string;
  /** The dialog's own width, frame and padding, for dialogs laid out apart from the plain one. */
  boxClassName?: string;
  /** The dialog is the form its fields send. */
  onSubmit?: (event: FormEvent<HTMLFormElement>) => void;
  onKeyDown?: (event: KeyboardEvent<HTMLElement>) => void;
  children?: ReactNode;
}

/**
 * A dialog or overlay over the whole window: Escape answers only the one on top, and
 * `holdFocus` keeps the keyboard in it until it is answered or put away.
 */
export function Modal({
  label,
  labelledBy,
  describedBy,
  wide = false,
  holdFocus = false,
  onEscape,
  onBackdrop,
  shade = 'z-40 bg-slate-950/40',
  boxClassName,
  onSubmit,
  onKeyDown,
  children,
}: ModalProps) {
  const box = useRef<HTMLElement>(null);
  useEscape(onEscape, true, box);
  useFocusTrap(box, holdFocus);
  const dialog = {
    tabIndex: -1,
    role: 'dialog',
    'aria-modal': true,
    'aria-label': label,
    'aria-labelledby': labelledBy,
    'aria-describedby': describedBy,
    onKeyDown,
    className: `w-full outline-none ${boxClassName ?? `${wide ? 'max-w-2xl' : 'max-w-lg'} ${plainBox}`}`,
  } as const;
  return (
    <div
      className={`fixed inset-0 flex items-center justify-center p-4 ${shade}`}
      onMouseDown={(event) => {
        if (onBackdrop && event.target === event.currentTarget) onBackdrop();
      }}
    >
      {onSubmit ? (
        <form ref={box as RefObject<HTMLFormElement>} {...dialog} onSubmit={onSubmit}>
          {children}
        </form>
      ) : (
        <div ref={box as RefObject<HTMLDivElement>} {...dialog}>
          {children}
        </div>
      )}
    </div>
  );
}
