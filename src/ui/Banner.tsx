import { TriangleAlert, X } from 'lucide-react';
import { stripErrorCode } from '../paths/note-names';

/**
 * The notice at the top of the main panel; only an error can be dismissed, a warning stays.
 * It takes its own row above the views rather than floating over them, so it never hides the
 * controls the user needs to act on it, and an open dialog's backdrop dims it like the rest. A
 * coded refusal ("EXTERNAL_CHANGE|…") shows its words, not its code.
 */
export function Banner({ text, onDismiss, inset = false }: { text: string; onDismiss?: () => void; inset?: boolean }) {
  return (
    <div className={inset ? 'flex shrink-0 justify-center pb-1 pl-12 pr-3 pt-2' : 'flex shrink-0 justify-center px-3 pb-1 pt-2'}>
      <div
        role="alert"
        className="flex max-w-[90%] items-start gap-2 rounded-lg border border-amber-300 bg-amber-50 px-3 py-2 text-sm text-amber-900 shadow-sm dark:border-amber-700/60 dark:bg-amber-950 dark:text-amber-100"
      >
        <TriangleAlert size={16} className="mt-0.5 shrink-0" aria-hidden="true" />
        <span className="min-w-0 break-words">{stripErrorCode(text)}</span>
        {onDismiss ? (
          <button
            type="button"
            aria-label="Dismiss"
            className="-mr-1 ml-1 shrink-0 rounded-md p-0.5 text-amber-700 hover:bg-amber-100 dark:text-amber-300 dark:hover:bg-amber-900"
            onClick={onDismiss}
          >
            <X size={15} aria-hidden="true" />
          </button>
        ) : null}
      </div>
    </div>
  );
}
