import { TriangleAlert, X } from 'lucide-react';
import { stripErrorCode } from '../paths/note-names';

/**
 * The notice over the main panel; only an error can be dismissed, a warning stays. A coded
 * refusal ("EXTERNAL_CHANGE|…") shows its words, not its code.
 */
export function Banner({ text, onDismiss }: { text: string; onDismiss?: () => void }) {
  return (
    <div className="pointer-events-none absolute inset-x-0 top-3 z-30 flex justify-center px-3">
      <div
        role="alert"
        className="pointer-events-auto flex max-w-[90%] items-start gap-2 rounded-lg border border-amber-300 bg-amber-50 px-3 py-2 text-sm text-amber-900 shadow-lg dark:border-amber-700/60 dark:bg-amber-950 dark:text-amber-100"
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
