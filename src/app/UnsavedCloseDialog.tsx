import { useEffect, useState } from 'react';
import { Modal } from '../ui/Modal';

interface UnsavedCloseDialogProps {
  titles: string[];
  heading?: string;
  explanation?: string;
  onKeepEditing: () => void;
  onCloseAnyway: () => void;
}

/**
 * Asked when the window is closed while notes hold text that is not on disk; also told when the
 * program, asked to end, could keep such text nowhere.
 */
export function UnsavedCloseDialog({
  titles,
  heading = 'Some notes are not saved',
  explanation = 'The text of these notes is not on disk. Closing now loses it.',
  onKeepEditing,
  onCloseAnyway,
}: UnsavedCloseDialogProps) {
  // Keeping on editing goes back to where the keys went before the question.
  // Taken while rendering: by its effects the button below has the focus already.
  const [before] = useState(() => document.activeElement);
  useEffect(() => {
    return () => {
      if (before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, [before]);
  return (
    <Modal label={heading} onEscape={onKeepEditing}>
      <div>
        <h2 className="text-base font-semibold text-slate-800 dark:text-slate-100">{heading}</h2>
        <p className="mt-2 text-sm text-slate-600 dark:text-slate-300">{explanation}</p>
        <ul className="mt-3 max-h-48 list-disc space-y-1 overflow-y-auto pl-5 text-sm text-slate-700 dark:text-slate-200">
          {titles.map((title, index) => (
            <li key={`${index}:${title}`} className="break-all">
              {title}
            </li>
          ))}
        </ul>
        <div className="mt-5 flex justify-end gap-2">
          <button type="button" className="quiet-button" onClick={onCloseAnyway}>
            Close anyway
          </button>
          {/* The default: nothing is lost by it. */}
          <button type="button" className="primary-button" autoFocus onClick={onKeepEditing}>
            Keep editing
          </button>
        </div>
      </div>
    </Modal>
  );
}
