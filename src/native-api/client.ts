import type { FileChangeBatch, UnsavedTextKept } from '../records/types';
import { hasShellInternals, invoke, listen, unlisten } from './shell';
import type { NativeApi } from './types';

export const fileChangeEventName = 'workspace-file-change';
export const unsavedTextKeptEventName = 'unsaved-text-kept';

/** Hands `handler` each payload of the native event; resolves with a function that stops it. */
async function subscribe<T>(event: string, handler: (payload: T) => void): Promise<() => Promise<void>> {
  let active = true;
  const id = await listen<T>(event, (heard) => {
    if (active) handler(heard.payload);
  });
  return async () => {
    // Stop delivering first: events already on their way must not reach a discarded handler.
    active = false;
    await unlisten(event, id);
  };
}

/** True inside the desktop app, whose shell injects its internals object into the page. */
export function isNativeApp(): boolean {
  return typeof window !== 'undefined' && hasShellInternals();
}

/**
 * One member per command the page uses. Members add nothing of their own: the promise of the
 * shell's call comes back unchanged, and a refusal rejects with the command's error text.
 */
export const nativeApi: NativeApi = {
  bootstrap: () => invoke('bootstrap_workspace', {}),
  inspect: (path) => invoke('inspect_workspace_candidate', { path }),
  chooseFolder: () => invoke('choose_workspace_folder', {}),
  activate: (path, allowNonEmpty) => invoke('activate_workspace', { path, allowNonEmpty }),
  returnToDefault: (allowNonEmpty) => invoke('return_to_default_workspace', { allowNonEmpty }),
  openFolder: () => invoke('open_workspace_folder', {}),
  loadSnapshot: () => invoke('load_workspace_snapshot', {}),
  readDaily: (date) => invoke('read_daily_note', { date }),
  saveDaily: (date, content, expectedRevision, force = false) =>
    invoke('save_daily_note', { date, content, expectedRevision, force }),
  saveDailyCopy: (date, content) => invoke('save_daily_copy', { date, content }),
  listFiles: () => invoke('list_workspace_files', {}),
  listDirectories: () => invoke('list_workspace_directories', {}),
  readFile: (relativePath) => invoke('read_workspace_file', { relativePath }),
  searchNotes: (query) => invoke('search_workspace_notes', { query }),
  saveFile: (relativePath, content, expectedRevision, force = false) =>
    invoke('save_workspace_file', { relativePath, content, expectedRevision, force }),
  renameFile: (from, to) => invoke('rename_workspace_file', { from, to }),
  createFolder: (relativePath) => invoke('create_workspace_folder', { relativePath }),
  moveFolder: (from, to) => invoke('move_workspace_folder', { from, to }),
  saveFileCopy: (relativePath, content) => invoke('save_workspace_file_copy', { relativePath, content }),
  keepUnsavedText: (key, relativePath, content) => invoke('keep_unsaved_text', { key, relativePath, content }),
  dropUnsavedText: (key) => invoke('drop_unsaved_text', { key }),
  keepReplacedText: (relativePath, content) => invoke('keep_replaced_text', { relativePath, content }),
  deleteFile: (relativePath) => invoke('delete_workspace_file', { relativePath }),
  readInk: (relativePath) => invoke('read_note_ink', { relativePath }),
  saveInk: (relativePath, content, expectedRevision) => invoke('save_note_ink', { relativePath, content, expectedRevision }),
  disableScribble: () => invoke('disable_scribble', {}),
  rememberWindowMode: (mode) => invoke('remember_window_mode', { mode }),
  previewFileImport: (files, choice) =>
    invoke('preview_workspace_file_import', choice === undefined ? { files } : { files, choice }),
  importFileBundle: (files, choice, replace = false) =>
    invoke('import_workspace_file_bundle', { files, choice, replace }),
  saveBoard: (tasks, expectedRevision) => invoke('save_board_tasks', { tasks, expectedRevision }),
  saveDailySettings: (folder, layout) => invoke('save_daily_settings', { folder, layout }),
  saveSettings: (workspaceName, theme) => invoke('save_native_settings', { workspaceName, theme }),
  replaceSnapshot: (data) => invoke('replace_workspace_snapshot', { data, replace: true }),
  previewMigration: (data) => invoke('preview_browser_migration', { data }),
  migrate: (data, choice) => invoke('migrate_browser_workspace', { data, choice }),

  onChange: (handler) => subscribe<FileChangeBatch>(fileChangeEventName, handler),
  onUnsavedTextKept: (handler) => subscribe<UnsavedTextKept>(unsavedTextKeptEventName, handler),
};

export type { NativeApi };
