import { errorText, refusalCode } from '../records/refusal';
import type { NoteFile } from '../records/types';
import { splitFileName, validateNoteRename } from '../paths/note-names';
import { pathKey, samePath } from '../paths/workspace-paths';
import { confirmAction } from '../ui/confirmAction';
import { clearTimer, setActiveTab, type NotesCore } from './notes-state';
import { dropTab } from './opening';
import { followKeeper } from './keeping';
import { saveTabInk, saveTabInkNow, saveTabNow, scheduleInkSave, scheduleSave, takeDiskVersion } from './saving';
import { isDirty, renameTabPath, type NoteTab } from './tabs';
import { successNotice, warningNotice, type ViewNotice } from './notices';

export const dailyRenameText = 'Daily filenames are managed by the Calendar.';

export function startRename(core: NotesCore, tab: NoteTab | undefined): void {
  if (!tab) return;
  if (tab.dailyDate !== null) {
    core.state.set({ viewNotice: warningNotice(dailyRenameText) });
    return;
  }
  core.state.set({ renameField: { path: tab.path, value: tab.untitled ? '' : splitFileName(tab.path).editableName, error: null } });
}

function refuseRename(core: NotesCore, tabPath: string, message: string): false {
  const field = core.state.get().renameField;
  if (field && samePath(field.path, tabPath)) core.state.set({ renameField: { ...field, error: message } });
  core.state.set({ viewNotice: warningNotice(message) });
  return false;
}

/**
 * Names a draft or renames a note; true once the tab is under its new path. `notice` tells the
 * user afterwards (a draft named as it closes has nothing renamed to tell of).
 */
export async function renameTab(core: NotesCore, tabPath: string, name: string, notice: ViewNotice | null = successNotice('Note renamed.')): Promise<boolean> {
  const { state } = core;
  const tab = state.tab(tabPath);
  if (!tab) return false;
  if (tab.dailyDate !== null) return refuseRename(core, tab.path, dailyRenameText);
  let target;
  try {
    target = validateNoteRename(
      tab.untitled ? 'Notes/Untitled.md' : tab.path,
      name,
      core.live.store.files.map((file) => file.relativePath),
      !tab.untitled,
    );
  } catch (error) {
    return refuseRename(core, tab.path, errorText(error, 'The note could not be renamed.', 'hidden'));
  }
  if (!tab.untitled && samePath(target.to, tab.path)) {
    state.set({ renameField: null });
    return true;
  }
  const oldPath = tab.path;
  // Everything of this path waits for the rename, so no save of the old name starts meanwhile.
  type Outcome = { path: string; written: string; found?: NoteFile } | { error: string };
  const outcome = await core.chain.run(oldPath, async (): Promise<Outcome> => {
    try {
      if (tab.untitled) {
        const written = state.tab(oldPath)?.content ?? tab.content;
        try {
          const created = await core.live.store.createFile('Notes', target.filename, written);
          return { path: created, written };
        } catch (error) {
          if (refusalCode(error) !== 'FILE_EXISTS') throw error;
          // A note of that name came from outside since the list was read: the draft meets it
          // as a conflict, with both texts to choose from.
          const path = `Notes/${target.filename}`;
          return { path, written, found: await core.live.store.readFile(path) };
        }
      }
      const saved = await saveTabNow(core, oldPath);
      if (!saved.ok) return { error: saved.error };
      const inked = await saveTabInkNow(core, oldPath);
      if (!inked.ok) return { error: inked.error };
      const written = state.tab(oldPath)?.savedContent ?? tab.savedContent;
      const renamed = await core.live.store.renameFile(oldPath, target.to);
      return { path: renamed, written };
    } catch (error) {
      return { error: errorText(error, 'The note could not be renamed.') };
    }
  });
  if ('error' in outcome) {
    refuseRename(core, oldPath, outcome.error);
    return false;
  }
  const newPath = outcome.path;
  const hadSaveTimer = [...core.saveTimers.keys()].some((key) => samePath(key, oldPath));
  const hadInkTimer = [...core.inkTimers.keys()].some((key) => samePath(key, oldPath));
  clearTimer(core.saveTimers, oldPath);
  clearTimer(core.inkTimers, oldPath);
  state.updateTabs((list) => renameTabPath(list, oldPath, newPath));
  if (outcome.found) {
    state.patchTab(newPath, { untitled: false });
    takeDiskVersion(core, newPath, outcome.found, { saveState: 'failed' }, 'refused');
  } else {
    // Only what was written is clean: text typed while the file was made or renamed stays dirty.
    state.patchTab(newPath, (latest) => ({
      untitled: false,
      savedContent: outcome.written,
      saveState: latest.content === outcome.written ? 'saved' : 'saving',
      message: null,
    }));
  }
  core.textHistory.move(oldPath, newPath);
  core.inkHistory.move(oldPath, newPath);
  const renamed = state.tab(newPath);
  if (outcome.found) void followKeeper(core, newPath);
  else if (renamed && (hadSaveTimer || isDirty(renamed))) scheduleSave(core, newPath);
  if (renamed?.ink && (tab.untitled ? renamed.ink.strokes.length > 0 : hadInkTimer)) {
    if (tab.untitled) void saveTabInk(core, newPath);
    else scheduleInkSave(core, newPath, renamed.ink.strokes);
  }
  const kept = state.get().importUndo;
  if (kept && samePath(kept.path, oldPath)) state.set({ importUndo: { ...kept, path: newPath } });
  setActiveTab(core, newPath);
  state.set({ renameField: null, draftToClose: null, viewNotice: outcome.found ? null : notice });
  return true;
}

export function submitRename(core: NotesCore): void {
  const field = core.state.get().renameField;
  if (!field) return;
  const tab = core.state.tab(field.path);
  if (!tab) {
    core.state.set({ renameField: null });
    return;
  }
  void renameTab(core, tab.path, field.value);
}

export async function removeActiveNote(core: NotesCore): Promise<void> {
  const tab = core.state.activeTab();
  if (!tab) return;
  if (!(await confirmAction(`Move ${tab.path} to Workspace recovery?`))) return;
  const key = pathKey(tab.path);
  const outcome = await core.chain.run(tab.path, async (): Promise<{ recovery: string } | { error: string }> => {
    const saved = await saveTabNow(core, tab.path);
    if (!saved.ok) return { error: saved.error };
    // The drawing goes to recovery with the note, so its last strokes are written first.
    const inked = await saveTabInkNow(core, tab.path);
    if (!inked.ok) return { error: inked.error };
    core.removing.add(key);
    try {
      return { recovery: await core.live.store.deleteFile(tab.path) };
    } catch (error) {
      core.removing.delete(key);
      return { error: errorText(error, 'The note could not be removed.', 'hidden') };
    }
  });
  if ('error' in outcome) {
    core.state.set({ viewNotice: warningNotice(outcome.error) });
    return;
  }
  dropTab(core, tab.path);
  core.removing.delete(key);
  core.state.set({ viewNotice: successNotice(`Note moved to recovery: ${outcome.recovery}`) });
}
