import { errorText, refusalCode } from '../records/refusal';
import { dailyDateFromPath, pathKey, samePath } from '../paths/workspace-paths';
import type { DailyConfig, DailyNote, NoteFile } from '../records/types';
import { noteLineHeight } from '../styles/skins';
import { isExcalidrawNote } from '../editor/markdown';
import { newInkDocument, parseInkDocument } from '../ink/document';
import { textRevision } from '../ink/revision';
import { clearTimer, setActiveTab, type NotesCore } from './notes-state';
import { stripErrorCode } from '../paths/note-names';
import { excalidrawReason, readOnlyReasonOf, saveTabInkNow, saveTabNow } from './saving';
import { dropKept } from './keeping';
import { lineEndsOf, withLineFeeds } from './line-ends';
import { blankTab, isDirty, nextActivePath, openTab, removeTab, type NoteTab } from './tabs';
import { warningNotice } from './notices';

export { excalidrawReason };

export function tabFromFile(file: NoteFile | DailyNote, config: DailyConfig): NoteTab {
  const excalidraw = isExcalidrawNote(file.relativePath, file.content);
  const content = withLineFeeds(file.content);
  return blankTab(file.relativePath, {
    content,
    savedContent: content,
    lineEnds: lineEndsOf(file.content),
    writable: file.writableAsUtf8 && !excalidraw,
    readOnlyReason: readOnlyReasonOf(file),
    encoding: file.encoding,
    message: file.writableAsUtf8 ? null : `${file.encoding} file opened read-only until explicit UTF-8 conversion is supported.`,
    dailyDate: dailyDateFromPath(file.relativePath, config),
  });
}

const leftUntouched = 'It was left untouched and drawing is off for this note.';
/** The code of the native side's answer for a drawing file too large to open; its text says the size and the limit. */
const inkTooLargeCode = 'INK_TOO_LARGE';

function newInk(core: NotesCore) {
  return newInkDocument(noteLineHeight(core.live.notePage.fontSize));
}

/** `reading`: the drawing's read, when it was started already. */
async function loadTabInk(core: NotesCore, path: string, reading?: Promise<string | null>): Promise<void> {
  const { state } = core;
  try {
    const text = await (reading ?? core.live.store.readInk(path));
    if (text === null) {
      state.patchTab(path, { ink: newInk(core), inkSavedStrokes: [], inkRevision: null });
      return;
    }
    const document = parseInkDocument(text);
    if (document === null) {
      state.patchTab(path, { ink: null, inkNotice: `This note's drawing file could not be read. ${leftUntouched}` });
    } else {
      // The next save names the version it is based on; another program's version found in its
      // place is kept before it is drawn over. A browser's drawings have no other writer to meet.
      const inkRevision = core.live.store.native ? await textRevision(text) : null;
      state.patchTab(path, { ink: document, inkSavedStrokes: document.strokes, inkRevision });
    }
  } catch (error) {
    // The tab keeps no drawing, so nothing is ever saved over the file.
    const text = errorText(error);
    state.patchTab(path, {
      inkNotice:
        refusalCode(error) === inkTooLargeCode ? `${stripErrorCode(text)} ${leftUntouched}` : `The drawing could not be loaded: ${text}`,
    });
  }
}

export async function openDocument(core: NotesCore, path: string): Promise<void> {
  const { state } = core;
  const open = state.tab(path);
  if (open) {
    setActiveTab(core, open.path);
    return;
  }
  const store = core.live.store;
  const config = store.dailyConfig;
  const date = dailyDateFromPath(path, config);
  // The drawing is read beside the text: a large one's answer would otherwise only start when
  // the text's has come. The text is asked for first, so that its answer does not wait behind
  // megabytes of drawing. The drawing's failure is the tab's to show, once the tab is there.
  const reading = date ? store.readDailyNote(date) : store.readFile(path);
  reading.catch(() => undefined);
  const inkReading = store.readInk(path);
  inkReading.catch(() => undefined);
  try {
    const file = await reading;
    if (date) state.set({ selectedDate: date });
    const result = openTab(state.get().tabs, tabFromFile(file, config));
    state.set({ tabs: result.tabs });
    setActiveTab(core, result.activePath);
    state.set({ viewNotice: null });
    if (result.created) await loadTabInk(core, file.relativePath, file.relativePath === path ? inkReading : undefined);
  } catch (error) {
    state.set({ viewNotice: warningNotice(errorText(error, 'The file could not be opened.', 'hidden')) });
  }
}

/** Why the note a link names was not made (its name, an existing note, the disk). */
export function linkNotCreatedText(target: string, error: unknown): string {
  return `The note for [[${target}]] could not be created: ${stripErrorCode(errorText(error))}`;
}

export function newDraft(core: NotesCore): void {
  const path = `untitled:${Date.now()}-${Math.random().toString(36).slice(2)}`;
  const result = openTab(core.state.get().tabs, blankTab(path, { untitled: true, ink: newInk(core) }));
  core.state.set({ tabs: result.tabs });
  setActiveTab(core, result.activePath);
}

/** Takes the tab away with everything kept for it, unsaved or not. */
export function dropTab(core: NotesCore, path: string): void {
  const { state } = core;
  const tab = state.tab(path);
  if (!tab) return;
  const { activePath, tabs, renameField } = state.get();
  const wasActive = activePath !== null && samePath(activePath, tab.path);
  const next = wasActive ? nextActivePath(tabs, tab.path) : activePath;
  state.set({ tabs: removeTab(tabs, tab.path) });
  // Whatever the tab held goes with it, by the user's choice or because it is on disk.
  dropKept(core, tab.path);
  clearTimeout(core.retries.get(pathKey(tab.path))?.timer);
  core.retries.delete(pathKey(tab.path));
  clearTimer(core.saveTimers, tab.path);
  clearTimer(core.inkTimers, tab.path);
  core.textHistory.forget(tab.path);
  core.inkHistory.forget(tab.path);
  if (renameField && samePath(renameField.path, tab.path)) state.set({ renameField: null });
  setActiveTab(core, next);
}

export async function closeTab(core: NotesCore, path: string): Promise<void> {
  const tab = core.state.tab(path);
  if (!tab) return;
  if (tab.untitled) {
    if (tab.content !== '' || (tab.ink?.strokes.length ?? 0) > 0) core.state.set({ draftToClose: tab.path });
    else dropTab(core, tab.path);
    return;
  }
  if (!(tab.missing && !isDirty(tab))) {
    const result = await core.chain.run(tab.path, async () => {
      const ink = await saveTabInkNow(core, tab.path);
      return ink.ok ? saveTabNow(core, tab.path) : ink;
    });
    if (!result.ok) {
      setActiveTab(core, tab.path);
      core.state.set({ viewNotice: warningNotice(result.error) });
      return;
    }
  }
  dropTab(core, tab.path);
}
