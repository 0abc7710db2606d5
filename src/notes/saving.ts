import { errorText } from '../records/refusal';
import type { DailyNote, NoteFile } from '../records/types';
import { emptyNameText, stripErrorCode } from '../paths/note-names';
import { pathKey, samePath } from '../paths/workspace-paths';
import { isExcalidrawNote } from '../editor/markdown';
import type { InkStroke } from '../ink/document';
import { inkDocumentText } from '../ink/size';
import type { OperationResult, SaveExpectation, UnsavedText } from '../store/types';
import { clearTimer, fail, ok, withFollowedPath, type NotesCore } from './notes-state';
import { takeOutsideText } from './editing';
import { followKeeper, keeperKey } from './keeping';
import { lineEndsOf, withLineEnds, withLineFeeds } from './line-ends';
import { mayRetry, pauseRetry, scheduleRetry } from './retrying';
import { applyExternalChange, isDirty, type NoteTab } from './tabs';
import { readSettled, removedTab } from './removal-grace';

export const nonUtf8Reason = 'This file is open read-only because its encoding is not UTF-8. Original bytes are protected.';
export const excalidrawReason =
  'Excalidraw drawing: shown read-only so the drawing data cannot be damaged. Open it in Obsidian or Excalidraw to view and edit the drawing.';
export const draftUnsavedText = 'Name, discard, or cancel the untitled draft before continuing.';
const saveDelayMs = 700;
const saveCeilingMs = 5000;

/** Another program's version of a drawing met by a save, which kept it before writing. */
export function inkKeptText(recoveryPath: string): string {
  return `The drawing was changed outside Harrowmere. That version was kept in ${recoveryPath} before yours was saved.`;
}

export function conflictUnresolvedText(path: string): string {
  return `Resolve the external conflict in ${path} before continuing.`;
}

export function undoneVersionKeptText(recoveryPath: string): string {
  return `Undo went back past the version another program wrote. That version was kept in ${recoveryPath}.`;
}

/**
 * How a save meets the file on disk: `normal` expects what the tab last read or wrote there;
 * `replace` writes the tab's text over another program's version ("Keep current version"), which
 * goes to recovery first; `recreate` writes a removed note anew and never over a file that came back.
 */
export type SaveHow = 'normal' | 'replace' | 'recreate';

const expectations: Record<SaveHow, SaveExpectation> = { normal: 'known', replace: 'replace', recreate: 'absent' };

/** The codes of a save that met another version on disk than the one the tab expected. */
const outsideVersionCodes = new Set(['EXTERNAL_CHANGE', 'FILE_EXISTS']);

/** Writes the tab's text now; callers that may overlap another write of the path use `saveTab`. */
export async function saveTabNow(core: NotesCore, path: string, how: SaveHow = 'normal'): Promise<OperationResult> {
  const { state } = core;
  const tab = state.tab(path);
  // A save still waiting in line when the view went away belongs to a Workspace that may no
  // longer be the active one.
  if (!tab || core.disposed) return ok;
  clearSchedule(core, tab.path);
  if (tab.untitled) {
    const hasStrokes = (tab.ink?.strokes.length ?? 0) > 0;
    if (tab.content === '' && !hasStrokes) return ok;
    state.set({ renameField: { path: tab.path, value: '', error: emptyNameText } });
    return fail(draftUnsavedText);
  }
  if (tab.conflict && how === 'normal') {
    await followKeeper(core, tab.path);
    return fail(conflictUnresolvedText(tab.path));
  }
  if (!tab.writable) {
    if (!isDirty(tab)) return ok;
    await followKeeper(core, tab.path);
    return fail(`${tab.path} is read-only. ${tab.readOnlyReason ?? nonUtf8Reason}`.trim());
  }
  if (!isDirty(tab) && how === 'normal') return ok;
  state.patchTab(tab.path, { saveState: 'saving' });
  const text = tab.content;
  const written = withLineEnds(text, tab.lineEnds);
  const store = core.live.store;
  const pastDisk = tab.undonePastDisk;
  // An undo that went back past another program's version replaces it as a whole: it is kept
  // in recovery first, as "Keep current version" keeps it.
  const expect = how === 'normal' && pastDisk > 0 ? 'replace' : expectations[how];
  // A folder move while the write is out moves the tab: its answer belongs to the moved path.
  return withFollowedPath(core, tab.path, async (moved) => {
    const result = tab.dailyDate ? await store.saveDailyNote(tab.dailyDate, written, expect) : await store.saveFile(tab.path, written, expect);
    if (result.ok) {
      core.retries.delete(pathKey(moved.path));
      state.patchTab(moved.path, (latest) => ({
        savedContent: text,
        saveState: latest.content === text ? 'saved' : 'saving',
        message: pastDisk > 0 && result.recoveryPath ? undoneVersionKeptText(result.recoveryPath) : null,
        conflict: null,
        missing: false,
        undonePastDisk: Math.max(0, latest.undonePastDisk - pastDisk),
      }));
      await followKeeper(core, moved.path);
      return result;
    }
    const message = stripErrorCode(result.error);
    if (result.code !== undefined && outsideVersionCodes.has(result.code)) {
      try {
        const disk = await readSettled(core, moved.path, tab.dailyDate);
        if (disk === null) {
          // Moved or deleted outside: the note is not brought back until the user says so.
          state.patchTab(moved.path, (latest) => ({ ...removedTab(latest), saveState: 'failed', message }));
        } else if (disk.returned) {
          // Gone when the save went out and back since: met as any outside change, and saved
          // again when it holds the version the tab was based on.
          meetDiskVersion(core, moved.path, disk.file);
          if (core.state.tab(moved.path)?.conflict) state.patchTab(moved.path, { saveState: 'failed', message });
        } else {
          // The version found there: the user chooses between it and the tab's text.
          takeDiskVersion(core, moved.path, disk.file, { saveState: 'failed', message }, 'refused');
        }
        await followKeeper(core, moved.path);
        return result;
      } catch {
        // Without the disk text no conflict can be offered; the failure still shows.
      }
    }
    state.patchTab(moved.path, { saveState: 'failed', message });
    if (mayRetry(result, text)) scheduleRetry(core, moved.path);
    await followKeeper(core, moved.path);
    return result;
  });
}

/**
 * The tab meets the version of its note on disk, which is not the one it expected: a tab with
 * changes gets a conflict holding that version, a clean one takes it. After a `refused` save the
 * tab's text is what it meant to write, so any other text there is a conflict. Its encoding and
 * whether it can be written follow the file, and so do its line ends.
 */
export function takeDiskVersion(
  core: NotesCore,
  path: string,
  file: NoteFile | DailyNote,
  fields: Partial<NoteTab> = {},
  after: 'change' | 'refused' = 'change',
): void {
  const writable = file.writableAsUtf8 && !isExcalidrawNote(file.relativePath, file.content);
  const kind = 'exists' in file && !file.exists ? 'removed' : 'changed';
  const text = withLineFeeds(file.content);
  const meet = (latest: NoteTab): NoteTab =>
    after === 'refused' && kind === 'changed' && latest.content !== text
      ? { ...latest, savedContent: text, conflict: { kind, external: text }, missing: false }
      : applyExternalChange(latest, kind, text);
  takeOutsideText(core, path, (latest) => ({
    ...meet(latest),
    writable,
    readOnlyReason: readOnlyReasonOf(file),
    encoding: file.encoding,
    lineEnds: lineEndsOf(file.content),
    ...fields,
  }));
}

/**
 * The tab takes the note's version on disk as it is now: typing during the read makes it a
 * conflict, never a silent loss, and a tab turned read-only keeps its text too. A tab paused as
 * removed whose note is back with the text it was based on goes on; text the disk had no quarrel
 * with is saved as it would have been.
 */
export function meetDiskVersion(core: NotesCore, path: string, file: NoteFile | DailyNote): void {
  takeDiskVersion(core, path, file);
  const latest = core.state.tab(path);
  if (latest && isDirty(latest) && !latest.conflict && latest.writable && !latest.untitled) scheduleSave(core, latest.path);
}

/** Why a note is shown read-only, or null when it is not. */
export function readOnlyReasonOf(file: NoteFile | DailyNote): string | null {
  if (isExcalidrawNote(file.relativePath, file.content)) return excalidrawReason;
  return file.writableAsUtf8 ? null : nonUtf8Reason;
}

export function saveTab(core: NotesCore, path: string, how: SaveHow = 'normal'): Promise<OperationResult> {
  return core.chain.run(path, () => saveTabNow(core, path, how));
}

export async function saveTabInkNow(core: NotesCore, path: string): Promise<OperationResult> {
  const { state } = core;
  clearTimer(core.inkTimers, path);
  const tab = state.tab(path);
  if (!tab || core.disposed || !tab.ink || tab.untitled || tab.ink.strokes === tab.inkSavedStrokes) return ok;
  // The ink file outlives its note: written for a removed note, a later note of that name
  // would inherit the drawing. A paused tab's drawing waits with its text: a draft named after
  // a note that came from outside must not draw over that note's drawing.
  if (tab.missing || tab.conflict || core.removing.has(pathKey(tab.path))) return ok;
  const strokes = tab.ink.strokes;
  const text = strokes.length > 0 ? inkDocumentText(tab.ink, strokes) : null;
  return withFollowedPath(core, tab.path, async (moved) => {
    try {
      const saved = await core.live.store.saveInk(tab.path, text, tab.inkRevision);
      state.patchTab(moved.path, {
        inkSavedStrokes: strokes,
        inkRevision: saved.revision,
        ...(saved.recoveryPath === null ? {} : { message: inkKeptText(saved.recoveryPath) }),
      });
      return ok;
    } catch (error) {
      const message = `The drawing could not be saved: ${stripErrorCode(errorText(error))}`;
      state.patchTab(moved.path, { message });
      return fail(message);
    }
  });
}

export function saveTabInk(core: NotesCore, path: string): Promise<OperationResult> {
  return core.chain.run(path, () => saveTabInkNow(core, path));
}

/** Forgets the waiting autosave of `path`: a save is starting now. */
function clearSchedule(core: NotesCore, path: string): void {
  clearTimer(core.saveTimers, path);
  pauseRetry(core, path);
  for (const times of [core.saveDue, core.saveCeiling]) {
    for (const key of [...times.keys()]) if (samePath(key, path)) times.delete(key);
  }
}

export function scheduleSave(core: NotesCore, path: string): void {
  const now = Date.now();
  core.saveDue.set(path, now + saveDelayMs);
  // Steady typing never pauses for long enough: a save also starts once the first unsaved key
  // is this old, so a crash loses at most that much.
  if (!core.saveCeiling.has(path)) core.saveCeiling.set(path, now + saveCeilingMs);
  // One timer for a run of keystrokes: a keystroke moves the save on, the timer waits out the rest.
  if (core.saveTimers.has(path)) return;
  armSave(core, path, saveDelayMs);
}

function armSave(core: NotesCore, path: string, delayMs: number): void {
  core.saveTimers.set(
    path,
    setTimeout(() => {
      const now = Date.now();
      const left = Math.min((core.saveDue.get(path) ?? 0) - now, (core.saveCeiling.get(path) ?? 0) - now);
      // A clock set back counts as time enough.
      if (left > 0 && left <= saveCeilingMs) {
        armSave(core, path, Math.min(left, saveDelayMs));
        return;
      }
      core.saveTimers.delete(path);
      core.saveDue.delete(path);
      core.saveCeiling.delete(path);
      void saveTab(core, path);
    }, delayMs),
  );
}

export function scheduleInkSave(core: NotesCore, path: string, strokes: InkStroke[]): void {
  const tab = core.state.tab(path);
  if (!tab?.ink) return;
  core.state.patchTab(tab.path, { ink: { ...tab.ink, strokes } });
  if (tab.untitled) return;
  clearTimer(core.inkTimers, tab.path);
  core.inkTimers.set(
    tab.path,
    setTimeout(() => {
      core.inkTimers.delete(tab.path);
      void saveTabInk(core, tab.path);
    }, saveDelayMs),
  );
}

/**
 * The tabs whose text is not on disk: a draft with text or a drawing, or changes no save has
 * taken, whether the tab can still be written or not.
 */
export function unsavedTexts(core: NotesCore): UnsavedText[] {
  return core.state.get().tabs.flatMap((tab): UnsavedText[] => {
    const key = keeperKey(tab.path);
    if (tab.untitled) {
      const drawn = (tab.ink?.strokes.length ?? 0) > 0;
      return tab.content !== '' || drawn ? [{ key, path: null, title: 'Untitled draft', content: tab.content, blocked: true }] : [];
    }
    if (!isDirty(tab)) return [];
    const blocked = tab.conflict !== null || tab.missing || !tab.writable;
    return [{ key, path: tab.path, title: tab.path, content: withLineEnds(tab.content, tab.lineEnds), blocked }];
  });
}

/**
 * Saves every tab it can, then reports the first failure. `named` leaves drafts alone: closing
 * the window asks about them itself, and must not open a draft's name field under its question.
 * `switch` lets a failed save pass when a recovery copy holds the tab's text: the Workspace left
 * behind cannot take it, and the other one must still open.
 */
export async function flushTabs(core: NotesCore, which: 'all' | 'named' | 'switch' = 'all'): Promise<OperationResult> {
  let first: OperationResult = ok;
  for (const tab of [...core.state.get().tabs]) {
    if (which === 'named' && tab.untitled) continue;
    const ink = await saveTabInk(core, tab.path);
    let text = await saveTab(core, tab.path);
    if (!text.ok && which === 'switch' && keptAfterFailedSave(core.state.tab(tab.path))) text = ok;
    if (first.ok) first = !ink.ok ? ink : text;
  }
  return first;
}

function keptAfterFailedSave(tab: NoteTab | undefined): boolean {
  if (!tab || tab.saveState !== 'failed' || tab.conflict || !tab.writable) return false;
  return tab.keeper !== null && !('error' in tab.keeper) && tab.keeper.kept !== null && tab.keeper.content === tab.content;
}
