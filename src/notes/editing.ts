import { samePath } from '../paths/workspace-paths';
import { brushStorageKey, type Brush, type InkStroke } from '../ink/document';
import { inkDocumentBytes, maxInkBytes, strokeTooLargeText } from '../ink/size';
import { writeStoredValue } from '../ui/storage';
import type { NotesCore } from './notes-state';
import { nonUtf8Reason, scheduleInkSave, scheduleSave } from './saving';
import type { NoteTab } from './tabs';
import { diffTexts, invertChange, revertChange } from './undo';

/**
 * Sets the text of the tab at `path` from the view itself (undo, a format, a template, an
 * import), which the editor then writes into its text area; `record` makes it an undo step.
 */
export function setTextOf(core: NotesCore, path: string, text: string, record: boolean): void {
  applyText(core, path, text, record, 'view');
}

/** Typing in the active tab: its text area holds the text already. */
export function changeActiveText(core: NotesCore, text: string): void {
  const path = core.state.get().activePath;
  if (path !== null) applyText(core, path, text, true, 'text-area');
}

/** A text for the active tab that its text area does not hold yet (the formatting toolbar's). */
export function replaceActiveText(core: NotesCore, text: string): void {
  const path = core.state.get().activePath;
  if (path !== null) setTextOf(core, path, text, true);
}

function applyText(core: NotesCore, path: string, text: string, record: boolean, from: 'view' | 'text-area'): void {
  const tab = core.state.tab(path);
  if (!tab || !tab.writable) return;
  if (record) {
    if (text === tab.content) return;
    core.textHistory.record(tab.path, diffTexts(tab.content, text));
  }
  core.state.patchTab(tab.path, {
    content: text,
    message: null,
    saveState: tab.untitled ? 'idle' : 'saving',
    ...(from === 'view' ? { textVersion: tab.textVersion + 1 } : {}),
  });
  // A notice tells of the last action; an edit is a later one. Its Undo link goes with it.
  if (core.state.get().viewNotice !== null) core.state.set({ viewNotice: null, importUndo: null });
  if (!tab.untitled) scheduleSave(core, tab.path);
}

/**
 * The tab takes `next`, a state in which a text from outside (a reload, "Reload external
 * version") may have replaced its text. That is a step of its own in the undo history, so undo
 * and redo across it give back whole earlier texts: the edits before it hold positions of the
 * text it replaced.
 */
export function takeOutsideText(core: NotesCore, path: string, next: (latest: NoteTab) => NoteTab): void {
  const latest = core.state.tab(path);
  if (!latest) return;
  const taken = next(latest);
  if (taken.content !== latest.content) {
    core.textHistory.record(latest.path, { ...diffTexts(latest.content, taken.content), fromDisk: true });
    if (taken.textVersion === latest.textVersion) taken.textVersion += 1;
  }
  // A tab that holds the disk's text has nothing for a save to replace.
  if (taken.content === taken.savedContent) taken.undonePastDisk = 0;
  core.state.patchTab(latest.path, taken);
  // An import's Undo link would now throw the text from outside away with the import.
  const { importUndo } = core.state.get();
  if (taken.content !== latest.content && importUndo && samePath(importUndo.path, latest.path)) core.state.set({ importUndo: null });
}

/** Keys typed into the active tab while it takes none: the tab says why, never dropping them without a word. */
export function refuseTyping(core: NotesCore, switching: boolean): void {
  const tab = core.state.activeTab();
  if (!tab) return;
  const why = tab.writable && switching ? 'Another Workspace is opening; typing waits until it is open.' : (tab.readOnlyReason ?? nonUtf8Reason);
  const message = `What you type here is not taken. ${why}`;
  if (tab.message !== message) core.state.patchTab(tab.path, { message });
}

export function stepText(core: NotesCore, direction: 'undo' | 'redo'): void {
  const tab = core.state.activeTab();
  if (!tab || !tab.writable) return;
  let text = tab.content;
  let pastDisk = false;
  const moved = core.textHistory.step(tab.path, direction, (change) => {
    text = revertChange(text, change);
    pastDisk = change.fromDisk === true;
    return invertChange(change);
  });
  if (!moved) return;
  setTextOf(core, tab.path, text, false);
  // Undo past a text from disk throws another program's whole version away at one key: the save
  // that replaces it keeps it first. A redo past it gives back that version itself.
  core.state.patchTab(tab.path, (latest) => ({
    undonePastDisk: latest.content === latest.savedContent ? 0 : latest.undonePastDisk + (pastDisk && direction === 'undo' ? 1 : 0),
  }));
}

export function changeActiveInk(core: NotesCore, strokes: InkStroke[]): void {
  const tab = core.state.activeTab();
  if (!tab?.ink) return;
  // A drawing saved past the limit could never be opened again: the stroke is not taken.
  const size = inkDocumentBytes(tab.ink, strokes);
  if (size > maxInkBytes && size > inkDocumentBytes(tab.ink, tab.ink.strokes)) {
    core.state.patchTab(tab.path, { message: strokeTooLargeText(size) });
    return;
  }
  core.inkHistory.record(tab.path, tab.ink.strokes);
  scheduleInkSave(core, tab.path, strokes);
}

export function stepInk(core: NotesCore, direction: 'undo' | 'redo'): void {
  const tab = core.state.activeTab();
  if (!tab?.ink) return;
  const current = tab.ink.strokes;
  let target: InkStroke[] | null = null;
  core.inkHistory.step(tab.path, direction, (strokes) => {
    target = strokes;
    return current;
  });
  if (target) scheduleInkSave(core, tab.path, target);
}

export function changeBrush(core: NotesCore, next: Brush): void {
  core.state.set({ brush: next });
  writeStoredValue(brushStorageKey, JSON.stringify(next));
}

export function rememberEditorState(core: NotesCore): void {
  const path = core.state.get().activePath;
  const textarea = core.textarea.current;
  if (path === null || !textarea) return;
  // Nothing shows the caret or scroll of a tab until it is active again, so no part renders for it.
  core.state.setQuietly({
    tabs: core.state
      .get()
      .tabs.map((tab) =>
        samePath(tab.path, path)
          ? { ...tab, cursorStart: textarea.selectionStart, cursorEnd: textarea.selectionEnd, scrollTop: core.scroller.current?.scrollTop ?? 0 }
          : tab,
      ),
  });
}
