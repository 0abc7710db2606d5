import type { DailyNote, FileChangeEvent, NoteFile } from '../records/types';
import { errorText } from '../records/refusal';
import { isExcalidrawNote } from '../editor/markdown';
import { clearTimer, type NotesCore } from './core';
import { closeTab, dropTab, openDocument } from './opening';
import { takeOutsideText } from './editing';
import { conflictUnresolvedText, saveTab, scheduleSave } from './saving';
import { applyExternalChange, goneOnDisk, isDirty } from './tabs';

/** The notes open in tabs, whose outside changes the store hands on (drafts have no file yet). */
export function openNotePaths(core: NotesCore): string[] {
  return core.state.get().tabs.flatMap((tab) => (tab.untitled ? [] : [tab.path]));
}

export async function handleExternalChange(core: NotesCore, change: FileChangeEvent): Promise<void> {
  const { state } = core;
  const store = core.live.store;
  const tab = state.tab(change.relativePath);
  if (!tab) {
    // Every kept change of a note that is not open goes at once: one at a time, a burst of
    // outside changes re-rendered the view once per change, past React's nested-update limit.
    store.dropExternalChanges((kept) => !state.tab(kept.relativePath));
    return;
  }
  clearTimer(core.saveTimers, tab.path);
  if (change.kind === 'removed') {
    state.patchTab(tab.path, (latest) => applyExternalChange(latest, 'removed'));
    store.clearExternalChange(change);
    return;
  }
  try {
    // Read after any save of the note that is under way: a read that overtook it would take our
    // own write for someone else's.
    const file = await core.chain.run<NoteFile | DailyNote>(tab.path, () =>
      tab.dailyDate ? store.readDailyNote(tab.dailyDate) : store.readFile(tab.path),
    );
    if ('exists' in file && !file.exists) {
      state.patchTab(tab.path, (latest) => applyExternalChange(latest, 'removed'));
      return;
    }
    const writable = file.writableAsUtf8 && !isExcalidrawNote(file.relativePath, file.content);
    // Applied to the tab as it is now: typing during the read makes it a conflict, never a silent loss.
    takeOutsideText(core, tab.path, (latest) => ({
      ...applyExternalChange(latest, change.kind, file.content),
      writable,
      encoding: file.encoding,
    }));
    // Text the disk had no quarrel with is saved as it would have been.
    const latest = state.tab(tab.path);
    if (latest && isDirty(latest) && !latest.conflict && latest.writable && !latest.untitled) scheduleSave(core, latest.path);
  } catch (error) {
    // Gone from its path, directly or with its folder: the same as a removal.
    if (goneOnDisk(error)) state.patchTab(tab.path, (latest) => applyExternalChange(latest, 'removed'));
    else state.patchTab(tab.path, { message: errorText(error, 'The external change could not be loaded.', 'hidden'), saveState: 'failed' });
  } finally {
    core.live.store.clearExternalChange(change);
  }
}

export function reloadExternal(core: NotesCore, path: string): void {
  const tab = core.state.tab(path);
  if (!tab?.conflict) return;
  if (tab.conflict.kind === 'removed') {
    void closeTab(core, tab.path);
    return;
  }
  const external = tab.conflict.external;
  clearTimer(core.saveTimers, tab.path);
  takeOutsideText(core, tab.path, (latest) => ({
    ...latest,
    content: external,
    savedContent: external,
    conflict: null,
    missing: false,
    saveState: 'idle',
    message: null,
  }));
  clearConflictNotice(core, tab.path);
}

export async function saveCurrentAsCopy(core: NotesCore, path: string): Promise<void> {
  const tab = core.state.tab(path);
  if (!tab) return;
  const store = core.live.store;
  let copy: string;
  if (tab.dailyDate) {
    const result = await store.saveDailyNoteCopy(tab.dailyDate, tab.content);
    if (!result.ok) {
      core.state.set({ viewNotice: result.error });
      return;
    }
    copy = result.path;
  } else {
    try {
      copy = await store.saveFileCopy(tab.path, tab.content);
    } catch (error) {
      core.state.set({ viewNotice: errorText(error, 'Copy could not be saved.', 'hidden') });
      return;
    }
  }
  dropTab(core, tab.path);
  await openDocument(core, copy);
  core.state.set({ viewNotice: `Current version saved as ${copy}.` });
}

export async function keepCurrentVersion(core: NotesCore, path: string): Promise<void> {
  const result = await saveTab(core, path, true);
  if (!result.ok) core.state.set({ viewNotice: result.error });
  else clearConflictNotice(core, path);
}

/** Once the conflict is resolved, the notice that asked to resolve it has no cause left. */
function clearConflictNotice(core: NotesCore, path: string): void {
  if (core.state.get().viewNotice === conflictUnresolvedText(path)) core.state.set({ viewNotice: null });
}
