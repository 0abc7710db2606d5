import { errorText } from '../records/refusal';
import { BrowserWorkspaceStore, hasNotesOrTasks, openBrowserWorkspace } from '../browser-store/store';
import { offerDownload, type DownloadOutcome } from '../backup/download';
import { readLocalStorageWorkspace } from '../records/legacy';
import type { DailyConfig, DailyNote, FileEntry, KeptText, WorkspaceData } from '../records/types';
import { defaultWorkspaceData, stampUpdatedAt } from '../records/validators';
import { dailyNotePath } from '../paths/workspace-paths';
import type { InkSaved, OperationResult, PersistenceRequestResult, StorageHealth } from './types';
import type { BackupRestore, BackupRestoreSteps } from './backup-restore';
import { restoreIntoData } from './restore-into-data';
import type { Backend, StoreCore } from './engine-interface';

const browserUnavailableText = 'IndexedDB storage is not available. Your edit remains in the editor but was not saved.';
const inkKeyPrefix = 'harrowmere-ink:';
const desktopFilesText = 'Workspace files are available in the desktop app.';
const desktopActionText = 'This action is available in the desktop app.';

/** A command of the desktop app's Workspace folder, which the browser page does not have. */
function desktopOnly(text: string): () => Promise<never> {
  return () => Promise.reject(new Error(text));
}

/** The browser page: the Workspace data in IndexedDB, drawings in local storage. */
export class BrowserBackend implements Backend {
  private adapter: BrowserWorkspaceStore | null = null;
  readonly native = false;

  constructor(private readonly core: StoreCore) {}

  defaultData(now: Date): WorkspaceData {
    return defaultWorkspaceData(now);
  }

  fallbackData(): WorkspaceData {
    const env = this.core.env;
    try {
      return readLocalStorageWorkspace(env.localStorage(), env.now()).data;
    } catch {
      return defaultWorkspaceData(env.now());
    }
  }

  start(run: number): () => void {
    void this.open(run);
    return () => {
      if (this.adapter) {
        this.adapter.close();
        this.adapter = null;
      }
    };
  }

  private async open(run: number): Promise<void> {
    const core = this.core;
    try {
      const factory = core.env.indexedDB();
      if (!factory) throw new Error('IndexedDB is unavailable in this browser.');
      const opened = await openBrowserWorkspace(core.env.localStorage(), factory, core.env.now());
      if (!core.isCurrent(run)) {
        opened.adapter.close();
        return;
      }
      this.adapter = opened.adapter;
      core.commitData(opened.data);
      core.setState({
        warnings: opened.warnings,
        storageHealth: opened.health,
        lastBackupAt: opened.lastBackupAt,
        ready: true,
      });
    } catch (error) {
      core.startupFailed(run, error);
    }
  }

  /** Only for use inside a `write` step, which has checked that the database is open. */
  private get db(): BrowserWorkspaceStore {
    if (!this.adapter) throw new Error(browserUnavailableText);
    return this.adapter;
  }

  checkWritable(): void {
    if (!this.adapter) throw new Error(browserUnavailableText);
  }

  writeFailureText(error: unknown): string {
    return errorText(error, 'Browser storage operation failed.', 'hidden');
  }

  healthAfterWrite(data: WorkspaceData): StorageHealth {
    return hasNotesOrTasks(data) && !this.core.state.lastBackupAt ? 'backup-recommended' : 'ready';
  }

  async refreshWorkspaceFiles(): Promise<void> {}

  /** Nothing outside the page changes what this browser keeps. */
  async watchChanges(): Promise<() => Promise<void>> {
    return async () => undefined;
  }

  async dailyNoteExists(date: string): Promise<boolean> {
    return Object.prototype.hasOwnProperty.call(this.core.state.data.dailyNotes, date);
  }

  async saveDailyNote(date: string, content: string, _force: boolean, data: WorkspaceData): Promise<string | null> {
    await this.db.saveDailyNote(date, content, data.updatedAt);
    return null;
  }

  saveTheme(data: WorkspaceData): Promise<void> {
    return this.db.saveSettings(data.settings, data.updatedAt);
  }

  saveWorkspaceName(data: WorkspaceData): Promise<void> {
    return this.db.saveWorkspaceSettings(data.workspace, data.updatedAt);
  }

  /** IndexedDB has no outside writers to guard against: no revisions. */
  async saveTasks(data: WorkspaceData): Promise<null> {
    await this.db.saveTasks(data.tasks, data.updatedAt);
    return null;
  }

  async replaceAll(data: WorkspaceData): Promise<WorkspaceData> {
    const now = this.core.env.now();
    const next = stampUpdatedAt(data, now);
    await this.db.replaceAll(next, now);
    return next;
  }

  async readDailyNote(date: string): Promise<DailyNote> {
    const core = this.core;
    const notes = core.state.data.dailyNotes;
    const content = Object.prototype.hasOwnProperty.call(notes, date) ? notes[date] : '';
    return {
      date,
      relativePath: dailyNotePath(date, core.state.dailyConfig),
      content,
      exists: content !== '',
      revision: null,
      encoding: 'utf-8',
      writableAsUtf8: true,
      modifiedAtMs: null,
    };
  }

  // The sidebar lists no note files here, so it has none to search by their text.
  readonly searchNoteFiles = null;

  /** The Daily notes this browser keeps, by the search's rule. */
  async searchNotes(query: string): Promise<string[] | null> {
    const core = this.core;
    const wanted = query.toLowerCase();
    return Object.entries(core.state.data.dailyNotes)
      .filter(([, content]) => content.toLowerCase().includes(wanted))
      .map(([date]) => dailyNotePath(date, core.state.dailyConfig));
  }

  async readInk(path: string): Promise<string | null> {
    try {
      return this.core.env.localStorage().getItem(inkKeyPrefix + path);
    } catch {
      return null;
    }
  }

  /**
   * No version is compared here: only another tab of this page in this browser writes the key,
   * and a browser has no recovery folder where the user could find a version kept aside.
   */
  async saveInk(path: string, content: string | null, _expectedRevision: string | null): Promise<InkSaved> {
    const storage = this.core.env.localStorage();
    if (content === null) storage.removeItem(inkKeyPrefix + path);
    else storage.setItem(inkKeyPrefix + path, content);
    return { revision: null, recoveryPath: null };
  }

  markBackupCreated(): Promise<OperationResult> {
    const core = this.core;
    return core.write(async (latest) => {
      const now = core.env.now();
      await this.db.markBackupCreated(now);
      core.setState({ lastBackupAt: now.toISOString() });
      return latest;
    });
  }

  async requestPersistentStorage(): Promise<PersistenceRequestResult> {
    const storage = this.core.env.navigator?.storage;
    if (!storage || typeof storage.persist !== 'function') {
      return { ok: false, message: 'Persistent browser storage is not available here.' };
    }
    try {
      if (typeof storage.persisted === 'function' && (await storage.persisted())) {
        return { ok: true, message: 'This browser has already granted persistent storage.' };
      }
      return (await storage.persist())
        ? { ok: true, message: 'Persistent browser storage was granted.' }
        : { ok: false, message: 'The browser did not grant persistent storage. Backups remain recommended.' };
    } catch {
      return { ok: false, message: 'The browser could not complete the persistence request.' };
    }
  }

  /** The window's first frame is the shell's; a browser tab has none to remember. */
  async rememberWindowMode(): Promise<void> {}

  async disableScribble(): Promise<void> {}

  /** A browser has no recovery folder: the text stays in the editor, which says it is not saved. */
  async keepUnsavedText(): Promise<KeptText | null> {
    return null;
  }

  async dropUnsavedText(): Promise<void> {}

  async keepReplacedText(): Promise<KeptText | null> {
    return null;
  }

  downloadFile(fileName: string, text: string, type: string): Promise<DownloadOutcome> {
    return offerDownload(fileName, text, type);
  }

  /** Every write of the browser's data is committed only once stored, so the page holds what is stored. */
  async readBackupData(): Promise<{ data: WorkspaceData; dailyConfig: DailyConfig }> {
    return { data: this.core.state.data, dailyConfig: this.core.state.dailyConfig };
  }

  async listNotesNow(): Promise<null> {
    return null;
  }

  hasDrawings(): boolean | null {
    try {
      const storage = this.core.env.localStorage();
      for (let i = 0; i < storage.length; i += 1) {
        if (storage.key(i)?.startsWith(inkKeyPrefix)) return true;
      }
      return false;
    } catch {
      return null;
    }
  }

  loadWorkspace = desktopOnly(desktopActionText);
  loadTasks = desktopOnly(desktopActionText);
  readFile = desktopOnly(desktopFilesText);
  saveFile = desktopOnly(desktopFilesText);
  renameFile = desktopOnly(desktopFilesText);
  saveFileCopy = desktopOnly(desktopFilesText);
  deleteFile = desktopOnly(desktopFilesText);
  createFolder = desktopOnly(desktopFilesText);
  moveFolder = desktopOnly(desktopFilesText);
  saveDailyCopy = desktopOnly('Save as a copy is available in the desktop app.');
  saveDailySettings = desktopOnly(desktopActionText);
  chooseFolder = desktopOnly(desktopActionText);
  inspectWorkspace = desktopOnly(desktopActionText);
  activateWorkspace = desktopOnly(desktopActionText);
  returnToDefaultWorkspace = desktopOnly(desktopActionText);
  openWorkspaceFolder = desktopOnly(desktopActionText);
  dailyNoteDates(_files: readonly FileEntry[], _dailyConfig: DailyConfig, dailyNotes: Record<string, string>): Set<string> {
    return new Set(Object.keys(dailyNotes));
  }

  backupRestore(steps: BackupRestoreSteps): BackupRestore {
    return restoreIntoData(steps);
  }

  previewMigration = desktopOnly(desktopActionText);
  migrate = desktopOnly(desktopActionText);
  previewFileImport = desktopOnly(desktopActionText);
  importFileBundle = desktopOnly(desktopActionText);
}
