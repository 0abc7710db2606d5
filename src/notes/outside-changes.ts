import type { FileChangeEvent } from '../records/types';
import { errorText } from '../records/refusal';
import { clearTimer, type NotesCore } from './notes-state';
import { closeTab, dropTab, openDocument } from './opening';
import { takeOutsideText } from './editing';
import { followKeeper } from './keeping';
import { withLineEnds } from './line-ends';
import { conflictUnresolvedText, meetDiskVersion, saveTab, saveTabInk } from './saving';
import { noteOutsideChange, readSettled, removedTab } from './removal-grace';
import { successNotice, warningNotice } from './notices';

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
  noteOutsideChange(core, tab.path);
  if (change.kind === 'removed' && change.cause) {
    // The page removed it itself, and says why: there is nothing to wait for.
    state.patchTab(tab.path, (latest) => removedTab(latest, change.cause));
    store.clearExternalChange(change);
    await followKeeper(core, tab.path);
    return;
  }
  // A removal waits out its grace without holding back the changes of other notes; so does a
  // change that finds the note gone (its folder moved away).
  const release = () => store.clearExternalChange(change);
  if (change.kind === 'removed') release();
  try {
    // Read after any save of the note that is under way: a read that overtook it would take our
    // own write for someone else's.
    const disk = await core.chain.run(tab.path, () => readSettled(core, tab.path, tab.dailyDate, release));
    // Gone from its path, directly or with its folder, and not back.
    if (disk === null) state.patchTab(tab.path, (latest) => removedTab(latest));
    else meetDiskVersion(core, tab.path, disk.file);
  } catch (error) {
    state.patchTab(tab.path, { message: errorText(error, 'The external change could not be loaded.', 'hidden'), saveState: 'failed' });
  } finally {
    core.live.store.clearExternalChange(change);
  }
  await followKeeper(core, tab.path);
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
  // The user took the other version: what the tab held goes, and its drawing may be saved again.
  void followKeeper(core, tab.path);
  void saveTabInk(core, tab.path);
}

export async function saveCurrentAsCopy(core: NotesCore, path: string): Promise<void> {
  const tab = core.state.tab(path);
  if (!tab) return;
  const store = core.live.store;
  let copy: string;
  const text = withLineEnds(tab.content, tab.lineEnds);
  if (tab.dailyDate) {
    const result = await store.saveDailyNoteCopy(tab.dailyDate, text);
    if (!result.ok) {
      core.state.set({ viewNotice: warningNotice(result.error) });
      return;
    }
    copy = result.path;
  } else {
    try {
      copy = await store.saveFileCopy(tab.path, text);
    } catch (error) {
      core.state.set({ viewNotice: warningNotice(errorText(error, 'Copy could not be saved.', 'hidden')) });
      return;
    }
  }
  // The drawing goes with the text: a paused tab's strokes were not saved to the note.
  const drawn = core.state.tab(tab.path)?.ink;
  if (drawn && drawn.strokes.length > 0) await store.saveInk(copy, JSON.stringify(drawn), null).catch(() => undefined);
  dropTab(core, tab.path);
  await openDocument(core, copy);
  core.state.set({ viewNotice: successNotice(`Current version saved as ${copy}.`) });
}

/**
 * "Keep current version" writes the tab's text over the version from outside, which is kept in
 * the recovery folder first; "Recreate file" writes a removed note anew, never over one that came
 * back meanwhile (that one becomes the conflict).
 */
export async function keepCurrentVersion(core: NotesCore, path: string): Promise<void> {
  const tab = core.state.tab(path);
  if (!tab) return;
  const result = await saveTab(core, path, tab.conflict?.kind === 'removed' ? 'recreate' : 'replace');
  if (!result.ok) {
    core.state.set({ viewNotice: warningNotice(result.error) });
    return;
  }
  clearConflictNotice(core, path);
  void saveTabInk(core, path);
  if (result.recoveryPath) core.state.set({ viewNotice: warningNotice(`Your version was saved. The other version was kept in ${result.recoveryPath}.`) });
}

/** Once the conflict is resolved, the notice that asked to resolve it has no cause left. */
function clearConflictNotice(core: NotesCore, path: string): void {
  if (core.state.get().viewNotice?.text === conflictUnresolvedText(path)) core.state.set({ viewNotice: null });
}
