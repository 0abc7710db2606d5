import { useState } from 'react';
import { TitledDialog } from './TitledDialog';

export function SaveDraftDialog({
  onCancel,
  onDiscard,
  onSave,
}: {
  onCancel: () => void;
  onDiscard: () => void;
  onSave: (name: string) => void;
}) {
  const [name, setName] = useState('');
  return (
    <TitledDialog label="Save untitled note?" onEscape={onCancel}>
      <p className="mt-2 text-sm text-slate-600 dark:text-slate-300">This draft has not been named or written to disk.</p>
      <form
        className="mt-4 flex flex-col gap-4"
        onSubmit={(event) => {
          event.preventDefault();
          if (name.trim() !== '') onSave(name);
        }}
      >
        <input
          autoFocus
          aria-label="Draft filename"
          placeholder="Note filename.md"
          className="settings-input"
          value={name}
          onChange={(event) => setName(event.target.value)}
        />
        <div className="flex justify-end gap-2">
          <button type="button" className="quiet-button" onClick={onCancel}>
            Cancel
          </button>
          <button type="button" className="quiet-button" onClick={onDiscard}>
            Discard
          </button>
          <button type="submit" className="primary-button" disabled={name.trim() === ''}>
            Save
          </button>
        </div>
      </form>
    </TitledDialog>
  );
}
