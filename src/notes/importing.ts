import { errorText } from '../records/refusal';
import { samePath } from '../paths/workspace-paths';
import type { NotesCore } from './notes-state';
import { setTextOf } from './editing';
import { focusEditorSoon } from './focus';
import { readImportFile } from './import-file';
import { withLineFeeds } from './line-ends';
import { successNotice, warningNotice } from './notices';

export function replaceNoteText(core: NotesCore, path: string, text: string, name: string): void {
  const tab = core.state.tab(path);
  if (!tab) return;
  const kept = { path: tab.path, content: tab.content };
  // The edit clears the notice shown before it, and the Undo link with it: this one comes after.
  setTextOf(core, tab.path, withLineFeeds(text), true);
  core.state.set({ importUndo: kept, viewNotice: successNotice(`${name} replaced the current note.`), pendingImport: null });
}

export async function importIntoActiveNote(core: NotesCore, file: File | undefined): Promise<void> {
  const tab = core.state.activeTab();
  try {
    if (!file || !tab || !tab.writable) return;
    const text = await readImportFile(file);
    // The import goes to the note that asked, whichever tab is active when the read ends.
    const latest = core.state.tab(tab.path);
    if (!latest) return;
    if (latest.content !== '') core.state.set({ pendingImport: { path: latest.path, content: text, name: file.name } });
    else replaceNoteText(core, latest.path, text, file.name);
  } catch (error) {
    core.state.set({ viewNotice: warningNotice(errorText(error, 'The file could not be imported.', 'hidden')) });
  } finally {
    if (core.fileInput.current) core.fileInput.current.value = '';
  }
}

export function undoImport(core: NotesCore): void {
  const { importUndo: kept, activePath } = core.state.get();
  if (!kept || activePath === null || !samePath(kept.path, activePath)) return;
  setTextOf(core, kept.path, kept.content, true);
  core.state.set({ importUndo: null, viewNotice: successNotice('Previous note content restored.') });
}

export async function applyDailyTemplate(core: NotesCore): Promise<void> {
  const path = core.state.get().activePath;
  if (path === null) return;
  const before = document.activeElement;
  try {
    const template = await core.live.store.readOrCreateDailyTemplate();
    const tab = core.state.tab(path);
    if (!tab || tab.content.trim() !== '') return;
    setTextOf(core, tab.path, template, true);
    // The button goes with the blank text; the user goes on typing where the template ends.
    core.state.patchTab(tab.path, { cursorStart: template.length, cursorEnd: template.length });
    if (samePath(core.state.get().activePath ?? '', tab.path)) focusEditorSoon(core, before);
  } catch (error) {
    core.state.set({ viewNotice: warningNotice(errorText(error, 'The Daily template could not be loaded.', 'hidden')) });
  }
}
