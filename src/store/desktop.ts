import type {
  DailyConfig,
  DailyNote,
  FileChangeBatch,
  FileEntry,
  ImportPreview,
  ImportResult,
  KeptText,
  MigrationChoice,
  MigrationPreview,
  MigrationResult,
  NoteFile,
  SaveResult,
  WorkspaceCandidate,
  WorkspaceData,
  WorkspaceStatus,
} from '../records/types';
import { errorText } from '../records/refusal';
import { defaultWorkspaceData } from '../records/validators';
import type { DownloadOutcome } from '../backup/download';
import { dailyDatesInFiles } from '../paths/calendar-dates';
import { defaultDailyConfig } from '../paths/workspace-paths';
import type { InkSaved, OperationResult, PersistenceRequestResult, StorageHealth } from './types';
import type { BackupRestore, BackupRestoreSteps } from './backup-restore';
import { restoreIntoFolder } from './restore-into-folder';
import {
  startupWarnings,
  withDailyNote,
  type Backend,
  type LoadedSnapshot,
  type LoadedWorkspace,
  type StoreCore,
  type StoredTasks,
} from './engine-interface';

interface BootstrapRecord extends LoadedSnapshot {
  status: WorkspaceStatus;
}

const downloadFailedText = 'The file could not be saved.';

export function defaultNativeWorkspaceData(now: Date = new Date()): WorkspaceData {
  return { ...defaultWorkspaceData(now), workspace: { name: 'Harrowmere Workspace', storageMode: 'native' } };
}

export function withNativeStorageMode(data: WorkspaceData): WorkspaceData {
  return { ...data, workspace: { ...data.workspace, storageMode: 'native' } };
}

/** The desktop app: the Workspace folder, read and written through the native commands. */
export class DesktopBackend implements Backend {
  // Start-up reads the Workspace once; a second start (React's development remount) reuses it.
  private bootstrapPromise: Promise<BootstrapRecord> | null = null;
  readonly native = true;

  constructor(private readonly core: StoreCore) {}

  private get api() {
    return this.core.env.api;
  }

  defaultData(now: Date): WorkspaceData {
    return defaultNativeWorkspaceData(now);
  }

  fallbackData(): WorkspaceData {
    return defaultNativeWorkspaceData(this.core.env.now());
  }

  start(run: number): () => void {
    const core = this.core;
    const doc = core.env.document;
    let onVisibility: (() => void) | null = null;
    core.env.setCloseHandler?.((mode) => core.flushBeforeClose(mode));
    // A recovery copy another program removed is written again by the native side; where it went
    // elsewhere (or nowhere), the editors that name it hear of it.
    const keptAgain = this.api
      .onUnsavedTextKept(({ key, kept, error }) =>
        core.keepers.keptAgain(key, kept ? { ok: true, kept } : { ok: false, error: error ?? 'The recovery copy could not be written again.' }),
      )
      .catch(() => null);
    if (doc) {
      onVisibility = () => {
        if (doc.visibilityState === 'visible') core.refreshWorkspaceFiles().catch(() => undefined);
      };
      doc.addEventListener('visibilitychange', onVisibility);
    }
    void this.open(run);
    return () => {
      if (onVisibility && doc) doc.removeEventListener('visibilitychange', onVisibility);
      void keptAgain.then((stop) => stop?.()).catch(() => undefined);
    };
  }

  private async open(run: number): Promise<void> {
    const core = this.core;
    try {
      this.bootstrapPromise ??= this.bootstrap();
      const record = await this.bootstrapPromise;
      if (!core.isCurrent(run)) return;
      if (record.status.state === 'ready') {
        core.applyWorkspaceSnapshot(record, record.status);
        core.setStartupWarnings(startupWarnings(record.status));
      } else {
        core.commitData(this.fallbackData(), { workspaceStatus: record.status, storageHealth: 'error', lastError: record.status.message });
      }
      if (!core.isCurrent(run)) return;
      await core.ensureSubscribed();
      if (core.isCurrent(run)) core.setState({ ready: true });
    } catch (error) {
      core.startupFailed(run, error);
    }
  }

  private async bootstrap(): Promise<BootstrapRecord> {
    const status = await this.api.bootstrap();
    if (status.state !== 'ready') {
      return { status, data: null, files: [], directories: [], dailyRevisions: {}, dailyConfig: defaultDailyConfig, boardRevision: null };
    }
    return { status, ...(await this.loadWorkspace()) };
  }

  async loadWorkspace(): Promise<LoadedWorkspace> {
    const api = this.api;
    const [snapshot, files, directories] = await Promise.all([api.loadSnapshot(), api.listFiles(), api.listDirectories()]);
    const previous = this.core.state.workspaceStatus;
    return {
      data: withNativeStorageMode(snapshot.data),
      files,
      directories,
      dailyRevisions: snapshot.dailyRevisions,
      dailyConfig: snapshot.dailyConfig,
      boardRevision: snapshot.boardRevision,
      // The snapshot carries no edition flags; they do not change while the program runs.
      snapshotStatus: {
        state: 'ready',
        path: snapshot.workspacePath,
        defaultPath: snapshot.defaultPath,
        isDefault: snapshot.isDefault,
        message: null,
        sandboxed: previous?.sandboxed ?? false,
        mobile: previous?.mobile ?? false,
      },
    };
  }

  async loadTasks(): Promise<StoredTasks> {
    const snapshot = await this.api.loadSnapshot();
    return { tasks: snapshot.data.tasks, revision: snapshot.boardRevision };
  }

  async readBackupData(): Promise<{ data: WorkspaceData; dailyConfig: DailyConfig }> {
    const snapshot = await this.api.loadSnapshot();
    return { data: withNativeStorageMode(snapshot.data), dailyConfig: snapshot.dailyConfig };
  }

  listNotesNow(): Promise<FileEntry[]> {
    return this.api.listFiles();
  }

  /** Drawings lie in the hidden folder, which no listing shows. */
  hasDrawings(): null {
    return null;
  }

  watchChanges(handler: (batch: FileChangeBatch) => void): Promise<() => Promise<void>> {
    return this.api.onChange(handler);
  }

  async dailyNoteExists(date: string): Promise<boolean> {
    return (await this.api.readDaily(date)).exists;
  }

  checkWritable(): void {}

  writeFailureText(error: unknown): string {
    return errorText(error);
  }

  healthAfterWrite(): StorageHealth {
    return 'ready';
  }

  async refreshWorkspaceFiles(): Promise<void> {
    const epoch = this.core.workspaceEpoch;
    const [files, directories] = await Promise.all([this.api.listFiles(), this.api.listDirectories()]);
    // Lists that answer after a switch may belong to the Workspace left behind; the switch
    // brought the new one's own.
    if (epoch === this.core.workspaceEpoch) this.core.setState({ files, directories });
  }

  async saveDailyNote(date: string, content: string, force: boolean, _data: WorkspaceData, expectedRevision: string | null): Promise<string | null> {
    const revisions = this.core.dailyRevisions;
    const result = await this.api.saveDaily(date, content, expectedRevision, force);
    if (result.revision) revisions.set(date, result.revision);
    else revisions.delete(date);
    return result.recoveryPath;
  }

  saveTheme(data: WorkspaceData): Promise<void> {
    return this.api.saveSettings(data.workspace.name, data.settings.theme);
  }

  saveWorkspaceName(data: WorkspaceData): Promise<void> {
    return this.api.saveSettings(data.workspace.name, data.settings.theme);
  }

  saveTasks(data: WorkspaceData, expectedRevision: string | null): Promise<string | null> {
    return this.api.saveBoard(data.tasks, expectedRevision);
  }

  async replaceAll(data: WorkspaceData): Promise<WorkspaceData> {
    await this.api.replaceSnapshot(withNativeStorageMode(data));
    return this.core.reloadNow();
  }

  /**
   * On the persistence queue: a read that answered after a save of the same note had committed
   * would put the older text and revision back over the newer ones.
   */
  readDailyNote(date: string): Promise<DailyNote> {
    const core = this.core;
    return core.runOnQueue(async () => {
      const note = await this.api.readDaily(date);
      if (note.revision) core.dailyRevisions.set(date, note.revision);
      else core.dailyRevisions.delete(date);
      core.noteDailyRead(date);
      const latest = core.state.data;
      core.commitData({ ...latest, dailyNotes: withDailyNote(latest.dailyNotes, date, note.exists ? note.content : null) });
      return note;
    });
  }

  searchNotes(query: string): Promise<string[] | null> {
    return this.api.searchNotes(query);
  }

  readonly searchNoteFiles = (query: string): Promise<string[] | null> => this.searchNotes(query);

  readInk(path: string): Promise<string | null> {
    return this.api.readInk(path);
  }

  async saveInk(path: string, content: string | null, expectedRevision: string | null): Promise<InkSaved> {
    const { revision, recoveryPath } = await this.api.saveInk(path, content, expectedRevision);
    return { revision, recoveryPath };
  }

  async markBackupCreated(): Promise<OperationResult> {
    this.core.setState({ lastBackupAt: this.core.env.now().toISOString() });
    return { ok: true };
  }

  async requestPersistentStorage(): Promise<PersistenceRequestResult> {
    return { ok: true, message: 'Native Workspace files do not use browser persistence.' };
  }

  rememberWindowMode(mode: 'dark' | 'light'): Promise<void> {
    return this.api.rememberWindowMode(mode);
  }

  disableScribble(): Promise<void> {
    return this.api.disableScribble();
  }

  /** The desktop web view has no download manager: the shell saves the file. */
  async downloadFile(fileName: string, text: string, type: string): Promise<DownloadOutcome> {
    const save = this.core.env.saveDownload;
    try {
      if (!save) throw new Error(downloadFailedText);
      return { downloaded: true, path: await save(fileName, type, text) };
    } catch (error) {
      return { downloaded: false, error: errorText(error, downloadFailedText) };
    }
  }

  readFile(path: string): Promise<NoteFile> {
    return this.api.readFile(path);
  }

  saveFile(path: string, content: string, expectedRevision: string | null, force: boolean): Promise<SaveResult> {
    return this.api.saveFile(path, content, expectedRevision, force);
  }

  renameFile(from: string, to: string): Promise<string> {
    return this.api.renameFile(from, to);
  }

  saveFileCopy(path: string, content: string): Promise<string> {
    return this.api.saveFileCopy(path, content);
  }

  deleteFile(path: string): Promise<string> {
    return this.api.deleteFile(path);
  }

  createFolder(path: string): Promise<string> {
    return this.api.createFolder(path);
  }

  moveFolder(from: string, to: string): Promise<string> {
    return this.api.moveFolder(from, to);
  }

  saveDailyCopy(date: string, content: string): Promise<SaveResult> {
    return this.api.saveDailyCopy(date, content);
  }

  saveDailySettings(folder: string, layout: string): Promise<void> {
    return this.api.saveDailySettings(folder, layout);
  }

  keepUnsavedText(key: string, path: string | null, content: string): Promise<KeptText> {
    return this.api.keepUnsavedText(key, path, content);
  }

  dropUnsavedText(key: string): Promise<void> {
    return this.api.dropUnsavedText(key);
  }

  keepReplacedText(name: string | null, content: string): Promise<KeptText> {
    return this.api.keepReplacedText(name, content);
  }

  chooseFolder(): Promise<string | null> {
    return this.api.chooseFolder();
  }

  inspectWorkspace(path: string): Promise<WorkspaceCandidate> {
    return this.api.inspect(path);
  }

  activateWorkspace(path: string, allowNonEmpty: boolean): Promise<WorkspaceStatus> {
    return this.api.activate(path, allowNonEmpty);
  }

  returnToDefaultWorkspace(allowNonEmpty: boolean): Promise<WorkspaceStatus> {
    return this.api.returnToDefault(allowNonEmpty);
  }

  openWorkspaceFolder(): Promise<void> {
    return this.api.openFolder();
  }

  dailyNoteDates(files: readonly FileEntry[], dailyConfig: DailyConfig): Set<string> {
    return dailyDatesInFiles(
      files.map((file) => file.relativePath),
      dailyConfig,
    );
  }

  backupRestore(steps: BackupRestoreSteps): BackupRestore {
    return restoreIntoFolder(steps);
  }

  previewMigration(data: WorkspaceData): Promise<MigrationPreview> {
    return this.api.previewMigration(data);
  }

  migrate(data: WorkspaceData, choice: MigrationChoice): Promise<MigrationResult> {
    return this.api.migrate(data, choice);
  }

  previewFileImport(files: Record<string, string>, choice?: MigrationChoice): Promise<ImportPreview> {
    return choice === undefined ? this.api.previewFileImport(files) : this.api.previewFileImport(files, choice);
  }

  importFileBundle(files: Record<string, string>, choice: MigrationChoice, replace: boolean): Promise<ImportResult> {
    return this.api.importFileBundle(files, choice, replace);
  }
}
