import { memo, useEffect } from 'react';
import { activeOf, shallowEqual, useNotes, type NotesCore } from './notes-state';
import { replaceNoteText } from './importing';
import { renameTab } from './naming';
import { focusEditorAfter, focusEditorSoon } from './focus';
import { dropTab } from './opening';
import { keepCurrentVersion, reloadExternal, saveCurrentAsCopy } from './outside-changes';
import { SaveDraftDialog } from './SaveDraftDialog';
import { TitledDialog } from './TitledDialog';
import { findTab, type TabConflict } from './tabs';
import type { ChangeCause } from '../records/types';

/** What the conflict dialog says happened to the note, and what became of its earlier text. */
function conflictWords(kind: TabConflict['kind'], cause: ChangeCause | null, native: boolean): { title: string; detail: string | null } {
  if (kind === 'changed') return { title: 'This file changed outside Harrowmere.', detail: null };
  if (cause !== 'backup-replace') return { title: 'This file was removed outside Harrowmere.', detail: null };
  return native
    ? {
        title: 'Replace from backup moved this note to the recovery folder.',
        detail: 'The backup does not hold it. Its earlier text is kept in the recovery folder.',
      }
    : { title: 'Replace from backup removed this note.', detail: 'The backup does not hold it.' };
}

export const ConflictDialog = memo(function ConflictDialog({ core }: { core: NotesCore }) {
  const { path, kind, cause } = useNotes(
    core.state,
    (screen) => {
      const tab = activeOf(screen);
      const hidden = tab !== undefined && screen.conflictHidden === tab.path;
      return { path: tab?.path ?? '', kind: hidden ? null : (tab?.conflict?.kind ?? null), cause: tab?.conflict?.cause ?? null };
    },
    shallowEqual,
  );
  const shown = kind !== null;
  useEffect(() => {
    if (!shown) return undefined;
    // A conflict that resolves itself (the note came back) takes the dialog away unanswered: the
    // keys it held go back to the note.
    return () => focusEditorSoon(core, null);
  }, [core, shown]);
  if (kind === null) return null;
  const { title, detail } = conflictWords(kind, cause, core.live.store.native);
  // Answered or put away, the keys go back to the note.
  const answer = (work: Promise<unknown> | void) => focusEditorAfter(core, Promise.resolve(work));
  return (
    // Wide enough for the three choices side by side: the last one must not sit alone below.
    // It takes the keyboard: keys typed on must not go on into the paused tab behind it.
    <TitledDialog wide holdFocus label={title} onEscape={() => answer(core.state.set({ conflictHidden: path }))}>
      {detail ? <p className="mt-2 text-sm text-slate-600 dark:text-slate-300">{detail}</p> : null}
      <p className="mt-2 text-sm text-slate-600 dark:text-slate-300">Only this tab is paused. Other open notes and their autosaves remain independent.</p>
      <div className="mt-5 flex justify-end gap-2 whitespace-nowrap">
        <button type="button" className="quiet-button" onClick={() => answer(reloadExternal(core, path))}>
          {kind === 'removed' ? 'Close note' : 'Reload external version'}
        </button>
        <button type="button" className="quiet-button" onClick={() => answer(saveCurrentAsCopy(core, path))}>
          Save current version as a copy
        </button>
        <button type="button" className="primary-button" onClick={() => answer(keepCurrentVersion(core, path))}>
          {kind === 'removed' ? 'Recreate file' : 'Keep current version'}
        </button>
      </div>
    </TitledDialog>
  );
});

export const ImportDialog = memo(function ImportDialog({ core }: { core: NotesCore }) {
  const pending = useNotes(core.state, (screen) => screen.pendingImport);
  if (!pending) return null;
  return (
    <TitledDialog label="Replace current note?" onEscape={() => core.state.set({ pendingImport: null })}>
      <p className="mt-2 text-sm text-slate-600 dark:text-slate-300">
        This note already contains content. Importing this file will replace the entire note.
      </p>
      <div className="mt-5 flex justify-end gap-2">
        <button type="button" className="quiet-button" onClick={() => core.state.set({ pendingImport: null })}>
          Cancel
        </button>
        <button type="button" className="primary-button" onClick={() => replaceNoteText(core, pending.path, pending.content, pending.name)}>
          Replace note
        </button>
      </div>
    </TitledDialog>
  );
});

export const DraftDialog = memo(function DraftDialog({ core }: { core: NotesCore }) {
  const draft = useNotes(core.state, (screen) => (screen.draftToClose !== null && findTab(screen.tabs, screen.draftToClose) ? screen.draftToClose : null));
  if (draft === null) return null;
  return (
    <SaveDraftDialog
      onCancel={() => {
        core.state.set({ draftToClose: null });
        focusEditorSoon(core);
      }}
      onDiscard={() => {
        dropTab(core, draft);
        core.state.set({ draftToClose: null });
        focusEditorSoon(core);
      }}
      onSave={(name) => focusEditorAfter(core, renameTab(core, draft, name, null))}
    />
  );
});
