import { useEffect, useId, useRef, useState, type FormEvent } from 'react';
import { normalizePath } from '../paths/workspace-paths';
import { errorText } from '../records/refusal';
import { useEscape } from '../ui/escape';

export type FolderDialogState = { mode: 'create'; parent: string } | { mode: 'move'; path: string };

export interface FolderDialogProps {
  state: FolderDialogState;
  onCancel: () => void;
  onCreate: (path: string) => Promise<unknown>;
  onMove: (from: string, to: string) => Promise<unknown>;
}

const emptyNameText = 'Enter a folder name.';

/** The path to send, or null when a segment is missing or blank. */
export function folderDialogTarget(text: string): string | null {
  const target = normalizePath(text.trim());
  if (target === '' || target.split('/').some((segment) => segment.trim() === '')) return null;
  return target;
}

export function FolderDialog({ state, onCancel, onCreate, onMove }: FolderDialogProps) {
  const creating = state.mode === 'create';
  const [text, setText] = useState(() => (creating ? (state.parent === '' ? '' : `${state.parent}/`) : state.path));
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  useEscape(() => {
    if (!busy) onCancel();
  });
  const field = useRef<HTMLInputElement>(null);
  const ids = useId();

  useEffect(() => {
    const input = field.current;
    if (!input) return;
    input.focus();
    const value = input.value;
    if (creating) input.setSelectionRange(value.length, value.length);
    else input.setSelectionRange(value.lastIndexOf('/') + 1, value.length);
    // Only the first showing places the caret (a dialog keeps its mode); later renders leave the
    // user's own selection.
  }, [creating]);

  // The field loses the focus while it is disabled; after a refusal the user types again.
  useEffect(() => {
    if (!busy && error !== null) field.current?.focus();
  }, [busy, error]);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const target = folderDialogTarget(text);
    if (target === null) {
      setError(emptyNameText);
      return;
    }
    if (state.mode === 'move' && target === normalizePath(state.path)) {
      onCancel();
      return;
    }
    setBusy(true);
    setError(null);
    try {
      if (state.mode === 'create') await onCreate(target);
      else await onMove(state.path, target);
    } catch (failure) {
      setError(errorText(failure));
      setBusy(false);
    }
  };

  const title = creating ? 'New folder' : 'Rename or move folder';
  return (
    <div
      className="fixed inset-0 z-40 flex items-center justify-center bg-slate-950/40 p-4"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget && !busy) onCancel();
      }}
    >
      <form
        role="dialog"
        aria-modal="true"
        aria-labelledby={`${ids}-title`}
        aria-describedby={`${ids}-hint`}
        className="w-full max-w-md animate-fade-in rounded-2xl border bg-white p-5 shadow-2xl dark:bg-slate-900"
        onSubmit={(event) => void submit(event)}
      >
        <h2 id={`${ids}-title`} className="text-base font-semibold text-slate-800 dark:text-slate-100">
          {title}
        </h2>
        <p id={`${ids}-hint`} className="mt-1 text-xs text-slate-500 dark:text-slate-400">
          {creating
            ? 'Path inside the Workspace. Use / for nested folders, e.g. Projects/2026.'
            : 'Change the name, or the path to move it. Notes, drawings and open tabs follow.'}
        </p>
        <label htmlFor={`${ids}-field`} className="mt-4 block text-xs font-medium text-slate-600 dark:text-slate-300">
          Folder path
        </label>
        <input
          ref={field}
          id={`${ids}-field`}
          value={text}
          disabled={busy}
          spellCheck={false}
          autoComplete="off"
          aria-invalid={error !== null}
          aria-errormessage={error !== null ? `${ids}-error` : undefined}
          className="settings-input mt-1 w-full disabled:opacity-60"
          onChange={(event) => setText(event.target.value)}
        />
        {error !== null ? (
          <p id={`${ids}-error`} role="alert" className="mt-2 text-xs text-red-600 dark:text-red-400">
            {error}
          </p>
        ) : null}
        <div className="mt-5 flex justify-end gap-2">
          <button type="button" className="quiet-button" disabled={busy} onClick={onCancel}>
            Cancel
          </button>
          <button type="submit" className="primary-button" disabled={busy}>
            {creating ? 'Create' : 'Rename / Move'}
          </button>
        </div>
      </form>
    </div>
  );
}
