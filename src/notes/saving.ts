import { errorText } from '../records/refusal';
import { emptyNameText, stripErrorCode } from '../paths/note-names';
import { pathKey, samePath } from '../paths/workspace-paths';
import type { InkStroke } from '../ink/document';
import type { OperationResult, UnsavedText } from '../store/types';
import { clearTimer, fail, ok, withFollowedPath, type NotesCore } from './core';
import { isDirty } from './tabs';

export const nonUtf8Reason = 'This file is open read-only because its encoding is not UTF-8. Original bytes are protected.';
export const draftUnsavedText = 'Name, discard, or cancel the untitled draft before continuing.';
const saveDelayMs = 700;
const saveCeilingMs = 5000;

export function conflictUnresolvedText(path: string): string {
  return `Resolve the external conflict in ${path} before continuing.`;
}

/** Writes the tab's text now; callers that may overlap another write of the path use `saveTab`. */
export async function saveTabNow(core: NotesCore, path: string, force = false): Promise<OperationResult> {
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
  if (tab.conflict && !force) return fail(conflictUnresolvedText(tab.path));
  if (!tab.writable) {
    return isDirty(tab) ? fail(`${tab.path} is read-only. ${tab.readOnlyReason ?? nonUtf8Reason}`.trim()) : ok;
  }
  if (!isDirty(tab) && !force) return ok;
  state.patchTab(tab.path, { saveState: 'saving' });
  const text = tab.content;
  const store = core.live.store;
  // A folder move while the write is out moves the tab: its answer belongs to the moved path.
  return withFollowedPath(core, tab.path, async (moved) => {
    const result = tab.dailyDate ? await store.saveDailyNote(tab.dailyDate, text, force) : await store.saveFile(tab.path, text, force);
    if (result.ok) {
      state.patchTab(moved.path, (latest) => ({
        savedContent: text,
        saveState: latest.content === text ? 'saved' : 'saving',
        message: null,
        conflict: null,
        missing: false,
      }));
      return result;
    }
    const message = stripErrorCode(result.error);
    if (result.code === 'EXTERNAL_CHANGE') {
      try {
        const disk = tab.dailyDate ? await store.readDailyNote(tab.dailyDate) : await store.readFile(moved.path);
        state.patchTab(moved.path, { saveState: 'failed', message, conflict: { kind: 'changed', external: disk.content } });
        return result;
      } catch {
        // Without the disk text no conflict can be offered; the failure still shows.
      }
    }
    state.patchTab(moved.path, { saveState: 'failed', message });
    return result;
  });
}

export function saveTab(core: NotesCore, path: string, force = false): Promise<OperationResult> {
  return core.chain.run(path, () => saveTabNow(core, path, force));
}

export async function saveTabInkNow(core: NotesCore, path: string): Promise<OperationResult> {
  const { state } = core;
  clearTimer(core.inkTimers, path);
  const tab = state.tab(path);
  if (!tab || core.disposed || !tab.ink || tab.untitled || tab.ink.strokes === tab.inkSavedStrokes) return ok;
  // The ink file outlives its note: written for a removed note, a later note of that name
  // would inherit the drawing.
  if (tab.missing || core.removing.has(pathKey(tab.path))) return ok;
  const strokes = tab.ink.strokes;
  const text = strokes.length > 0 ? JSON.stringify({ ...tab.ink, strokes }) : null;
  return withFollowedPath(core, tab.path, async (moved) => {
    try {
      await core.live.store.saveInk(tab.path, text);
      state.patchTab(moved.path, { inkSavedStrokes: strokes });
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

/** The tabs whose text is not on disk: a draft with text or a drawing, or changes no save has taken. */
export function unsavedTexts(core: NotesCore): UnsavedText[] {
  return core.state.get().tabs.flatMap((tab): UnsavedText[] => {
    if (tab.untitled) {
      const drawn = (tab.ink?.strokes.length ?? 0) > 0;
      return tab.content !== '' || drawn ? [{ path: null, title: 'Untitled draft', content: tab.content, blocked: true }] : [];
    }
    if (!tab.writable || !isDirty(tab)) return [];
    return [{ path: tab.path, title: tab.path, content: tab.content, blocked: tab.conflict !== null }];
  });
}

/**
 * Saves every tab it can, then reports the first failure. `named` leaves drafts alone: closing
 * the window asks about them itself, and must not open a draft's name field under its question.
 */
export async function flushTabs(core: NotesCore, which: 'all' | 'named' = 'all'): Promise<OperationResult> {
  let first: OperationResult = ok;
  for (const tab of [...core.state.get().tabs]) {
    if (which === 'named' && tab.untitled) continue;
    const ink = await saveTabInk(core, tab.path);
    const text = await saveTab(core, tab.path);
    if (first.ok) first = !ink.ok ? ink : text;
  }
  return first;
}
