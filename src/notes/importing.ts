import { errorText } from '../records/refusal';
import { samePath } from '../paths/workspace-paths';
import type { NotesCore } from './core';
import { setTextOf } from './editing';
import { readImportFile } from './import-file';
import { withLineFeeds } from './line-ends';

export function replaceNoteText(core: NotesCore, path: string, text: string, name: string): void {
  const tab = core.state.tab(path);
  if (!tab) return;
  core.state.set({ importUndo: { path: tab.path, content: tab.content } });
  setTextOf(core, tab.path, withLineFeeds(text), true);
  core.state.set({ viewNotice: `${name} replaced the current note.`, pendingImport: null });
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
    core.state.set({ viewNotice: errorText(error, 'The file could not be imported.', 'hidden') });
  } finally {
    if (core.fileInput.current) core.fileInput.current.value = '';
  }
}

export function undoImport(core: NotesCore): void {
  const { importUndo: kept, activePath } = core.state.get();
  if (!kept || activePath === null || !samePath(kept.path, activePath)) return;
  setTextOf(core, kept.path, kept.content, true);
  core.state.set({ importUndo: null, viewNotice: 'Previous note content restored.' });
}

export async function applyDailyTemplate(core: NotesCore): Promise<void> {
  const path = core.state.get().activePath;
  if (path === null) return;
  try {
    const template = await core.live.store.readOrCreateDailyTemplate();
    const tab = core.state.tab(path);
    if (tab && tab.content.trim() === '') setTextOf(core, tab.path, template, true);
  } catch (error) {
    core.state.set({ viewNotice: errorText(error, 'The Daily template could not be loaded.', 'hidden') });
  }
}
