// What the operations and the two backends see of the engine.
import type { DownloadOutcome } from '../backup/download';
import type { NativeApi } from '../native-api/types';
import { errorText, Refusal, refusalCode } from '../records/refusal';
import type {
  DailyConfig,
  DailyNote,
  FileChangeBatch,
  FileChangeEvent,
  FileEntry,
  ImportPreview,
  ImportResult,
  KeptText,
  MigrationChoice,
  MigrationPreview,
  MigrationResult,
  NoteFile,
  SaveResult,
  Task,
  WorkspaceCandidate,
  WorkspaceData,
  WorkspaceStatus,
} from '../records/types';
import type { BackupRestore, BackupRestoreSteps } from './backup-restore';
import type { UnsavedKeepers } from './unsaved-keepers';
import type {
  CloseMode,
  InkSaved,
  NoteFileSearch,
  OpenPaths,
  OperationResult,
  PersistenceRequestResult,
  StorageHealth,
  UnsavedCheck,
  WorkspaceStoreState,
} from './types';

/** The browser facilities the store uses, injectable so that tests can stand in for them. */
export interface StoreEnvironment {
  native: boolean;
  api: NativeApi;
  /** The browser's IndexedDB, or undefined where it is missing. */
  indexedDB: () => IDBFactory | undefined;
  /** Local storage; may throw where storage access is denied. */
  localStorage: () => Storage;
  now: () => Date;
  document?: Document;
  navigator?: Navigator;
  /**
   * Hook of the window shell that runs before the window closes; the handler answers whether
   * the window may close now.
   */
  setCloseHandler?: (handler: (mode: CloseMode) => Promise<boolean>) => void;
  /** Asks the window shell to close the window (the close handler runs again). */
  closeWindow?: () => void;
  /** The window shell's save of a download; answers where the file went. */
  saveDownload?: (fileName: string, type: string, text: string) => Promise<string>;
}

export interface LoadedSnapshot {
  data: WorkspaceData | null;
  files: FileEntry[];
  directories: string[];
  dailyRevisions: Record<string, string>;
  dailyConfig: DailyConfig;
  /** Of the board.json the tasks came from; null when there is none (and in the browser). */
  boardRevision: string | null;
}

/** The Board as stored, with the revision a save sends back to say which file it replaces. */
export interface StoredTasks {
  tasks: Task[];
  revision: string | null;
}

/** Makes the data to commit from the data committed when the write runs. */
export type DataStep = (latest: WorkspaceData) => Promise<WorkspaceData>;

export interface StoreCore {
  readonly env: StoreEnvironment;
  readonly backend: Backend;
  /** What the views see now; a commit changes it at once, ahead of any render. */
  readonly state: WorkspaceStoreState;
  /** Revisions the page last read or wrote, sent back so that a save never overwrites an outside edit. */
  readonly dailyRevisions: Map<string, string>;
  readonly fileRevisions: Map<string, string>;
  /** The board.json the shown tasks came from; a Board save replaces only that one. */
  boardRevision: string | null;
  readonly flushers: Map<string, (purpose?: 'close' | 'switch') => Promise<OperationResult>>;
  readonly pathRemappers: Map<string, (from: string, to: string) => void>;
  readonly unsavedChecks: Map<string, UnsavedCheck>;
  readonly openPathLists: Map<string, OpenPaths>;
  /** One recovery copy per editor of text it cannot save. */
  readonly keepers: UnsavedKeepers;
  /** Bumped by every switch that answered a ready Workspace. */
  readonly workspaceEpoch: number;

  /** Marks a Daily revision replaced by a read from disk rather than by our own save. */
  noteDailyRead(date: string): void;
  /** Taken when a Daily save is asked for; answers the expected revision to send when it runs. */
  dailySaveBasis(date: string): () => string | null;

  /** Changes what the views see; data changes only through `commitData`. */
  setState(patch: Partial<Omit<WorkspaceStoreState, 'data'>>): void;
  /** The one way data is committed; `patch` changes the rest of the state in the same step. */
  commitData(data: WorkspaceData, patch?: Partial<Omit<WorkspaceStoreState, 'data'>>): void;
  isCurrent(run: number): boolean;
  runOnQueue<T>(step: () => Promise<T>): Promise<T>;
  /** Queues a write of the Workspace data and commits what `step` answers; never rejects. */
  write(step: DataStep, afterCommit?: () => Promise<void>): Promise<OperationResult>;
  startupFailed(run: number, error: unknown): void;
  /** The warnings of the Workspace as it opened; the watcher's own warning, if any, follows them. */
  setStartupWarnings(warnings: string[]): void;

  applyWorkspaceSnapshot(record: LoadedSnapshot, status: WorkspaceStatus): WorkspaceData | null;
  /** Loads and applies the snapshot at once; only for use inside a step of the queue. */
  reloadNow(): Promise<WorkspaceData>;
  reloadWorkspaceSnapshot(): Promise<WorkspaceData>;
  ensureSubscribed(): Promise<void>;
  refreshWorkspaceFiles(): Promise<void>;
  refreshAfterWrite(): Promise<void>;
  flushAllEditors(purpose?: 'switch' | 'move'): Promise<void>;
  /**
   * Saves what can be saved before the window closes and answers whether it may close: when
   * text is left that is not on disk, `ask` leaves the window open and asks the user, `end`
   * keeps each such text in a recovery copy first.
   */
  flushBeforeClose(mode: CloseMode): Promise<boolean>;
  closeAnyway(): void;
  switchWorkspace(send: () => Promise<WorkspaceStatus>): Promise<WorkspaceStatus>;
  queueExternalChange(change: FileChangeEvent): void;
  clearExternalChange(change?: FileChangeEvent): void;
  dropExternalChanges(unwanted: (change: FileChangeEvent) => boolean): void;
  /**
   * Flushes the editors, then runs `operation` while direct note and ink writes are held: during
   * a switch they are refused, during a folder move they wait and then go to the moved path.
   */
  runAfterFlush<T>(kind: 'switch' | 'move', operation: (hold: DirectWriteHold) => Promise<T>): Promise<T>;
  /** Runs a direct note or ink write of `path` once no operation holds it, under the path it then has. */
  directWrite<T>(path: string, write: (path: string) => Promise<T>): Promise<T>;
  /**
   * Runs a restore, merge or import of a backup or of browser data while direct writes wait for
   * it; refused once the window is closing.
   */
  runTransfer<T>(operation: () => Promise<T>): Promise<T>;
}

export interface DirectWriteHold {
  kind: 'switch' | 'move' | 'transfer';
  /** A folder move's re-mapping, known once the move is done. */
  from: string | null;
  to: string | null;
  done: Promise<void>;
}

/** A read of the Workspace: its data, lists and Daily revisions, and the status it was read under. */
export type LoadedWorkspace = LoadedSnapshot & { snapshotStatus: WorkspaceStatus };

/**
 * Where the Workspace data lives: the desktop Workspace folder through the native commands, or
 * the browser's IndexedDB. Every difference between the desktop app and the browser page is a
 * member here; the engine and the operations never ask which one they run on, and only the
 * desktop backend speaks to the native side.
 */
export interface Backend {
  /** Whether this is the desktop app: the views show its parts (the Workspace folder, the Daily location). */
  readonly native: boolean;
  defaultData(now: Date): WorkspaceData;
  /** Reads the Workspace at start-up; answers the cleanup of what it set up. */
  start(run: number): () => void;
  /** What the page shows when start-up failed, or when a switch left no data to show. */
  fallbackData(): WorkspaceData;
  /** Throws the refusal of a write the storage cannot take now. */
  checkWritable(): void;
  /** The text shown for a write that failed with `error`. */
  writeFailureText(error: unknown): string;
  /** The storage health after a write committed `data`. */
  healthAfterWrite(data: WorkspaceData): StorageHealth;
  refreshWorkspaceFiles(): Promise<void>;
  /** The Workspace as it is on disk now. */
  loadWorkspace(): Promise<LoadedWorkspace>;
  /** The Board's tasks as they are on disk now. */
  loadTasks(): Promise<StoredTasks>;
  /** The Workspace data and Daily location as stored now, for a backup. */
  readBackupData(): Promise<{ data: WorkspaceData; dailyConfig: DailyConfig }>;
  /** The notes stored now, with their sizes; null where the Workspace has no note files (the browser). */
  listNotesNow(): Promise<FileEntry[] | null>;
  /** Whether drawings are stored, which no backup carries; null where knowing would mean reading every note's. */
  hasDrawings(): boolean | null;
  /** Sends every batch of changes made to the Workspace outside the page to `handler`; answers how to stop. */
  watchChanges(handler: (batch: FileChangeBatch) => void): Promise<() => Promise<void>>;
  /** The dates that have a Daily note: among the listed files, or in the stored data where there are no files. */
  dailyNoteDates(files: readonly FileEntry[], dailyConfig: DailyConfig, dailyNotes: Record<string, string>): Set<string>;
  /** Whether the Daily note of `date` is on disk, read without touching what the page holds. */
  dailyNoteExists(date: string): Promise<boolean>;

  // Called inside a `write` step with the data about to be committed.
  /** Answers where a version it replaced was kept, if it replaced one (a forced save). */
  saveDailyNote(date: string, content: string, force: boolean, data: WorkspaceData, expectedRevision: string | null): Promise<string | null>;
  saveTheme(data: WorkspaceData): Promise<void>;
  saveWorkspaceName(data: WorkspaceData): Promise<void>;
  /**
   * Writes the Board over the board.json of `expectedRevision` only, and answers the revision
   * written (null where there are no revisions); another file there is refused with an
   * "EXTERNAL_CHANGE" refusal.
   */
  saveTasks(data: WorkspaceData, expectedRevision: string | null): Promise<string | null>;
  /** Replaces everything and answers the data to commit. */
  replaceAll(data: WorkspaceData): Promise<WorkspaceData>;

  readDailyNote(date: string): Promise<DailyNote>;
  /** The notes whose lower-cased text holds the lower-cased query; null once a newer search began. */
  searchNotes(query: string): Promise<string[] | null>;
  /**
   * The search of the listed note files' text that the sidebar runs as the user types; null where
   * there are no note files to search (the browser, whose Daily notes the sidebar does not list).
   */
  readonly searchNoteFiles: NoteFileSearch | null;
  readInk(path: string): Promise<string | null>;
  saveInk(path: string, content: string | null, expectedRevision: string | null): Promise<InkSaved>;
  markBackupCreated(): Promise<OperationResult>;
  requestPersistentStorage(): Promise<PersistenceRequestResult>;
  /** Keeps the mode of the skin on screen for the window's first frame at the next start. */
  rememberWindowMode(mode: 'dark' | 'light'): Promise<void>;
  disableScribble(): Promise<void>;
  /** How a backup is brought into this storage, made of the store's own operations. */
  backupRestore(steps: BackupRestoreSteps): BackupRestore;
  /** Hands a file the page made (a backup, an export) to the user. */
  downloadFile(fileName: string, text: string, type: string): Promise<DownloadOutcome>;

  // Only the desktop app has a Workspace folder; the browser refuses these with a text.
  readFile(path: string): Promise<NoteFile>;
  saveFile(path: string, content: string, expectedRevision: string | null, force: boolean): Promise<SaveResult>;
  renameFile(from: string, to: string): Promise<string>;
  saveFileCopy(path: string, content: string): Promise<string>;
  deleteFile(path: string): Promise<string>;
  createFolder(path: string): Promise<string>;
  moveFolder(from: string, to: string): Promise<string>;
  saveDailyCopy(date: string, content: string): Promise<SaveResult>;
  saveDailySettings(folder: string, layout: string): Promise<void>;
  /**
   * Keeps an editor's text that cannot be saved as its one recovery copy, replacing the one kept
   * before; null where there is no recovery folder (a browser).
   */
  keepUnsavedText(key: string, path: string | null, content: string): Promise<KeptText | null>;
  /** Removes the editor's recovery copy. */
  dropUnsavedText(key: string): Promise<void>;
  /**
   * Keeps, for good, a version another program wrote that the user's text is about to replace;
   * null where there is no recovery folder (a browser).
   */
  keepReplacedText(name: string | null, content: string): Promise<KeptText | null>;
  chooseFolder(): Promise<string | null>;
  inspectWorkspace(path: string): Promise<WorkspaceCandidate>;
  activateWorkspace(path: string, allowNonEmpty: boolean): Promise<WorkspaceStatus>;
  returnToDefaultWorkspace(allowNonEmpty: boolean): Promise<WorkspaceStatus>;
  openWorkspaceFolder(): Promise<void>;
  previewMigration(data: WorkspaceData): Promise<MigrationPreview>;
  migrate(data: WorkspaceData, choice: MigrationChoice): Promise<MigrationResult>;
  previewFileImport(files: Record<string, string>, choice?: MigrationChoice): Promise<ImportPreview>;
  importFileBundle(files: Record<string, string>, choice: MigrationChoice, replace: boolean): Promise<ImportResult>;
}

export const workspaceChangedText =
  'The Workspace changed before this edit was saved. It was not written into the other Workspace.';

/** A ready status carries only warnings in its message: what opened, but should be looked at. */
export function startupWarnings(status: WorkspaceStatus): string[] {
  return status.state === 'ready' && status.message ? [status.message] : [];
}

/**
 * A write that its own condition turned down when it ran (the task it was to change had
 * changed or gone): nothing failed, so neither the error banner nor the storage health hears of
 * it; the caller acts on its `code`.
 */
export class DeclinedWrite extends Error {
  constructor(
    message: string,
    readonly code: string,
  ) {
    super(message);
    this.name = 'DeclinedWrite';
  }
}

/** An operation that failed with `error`: a coded refusal keeps its code, which the views act on. */
export function failedWith(error: unknown, text = errorText(error)): OperationResult {
  const code = error instanceof DeclinedWrite ? error.code : refusalCode(error);
  const kind = error instanceof Refusal ? { kind: error.kind } : {};
  return code === null ? { ok: false, error: text, ...kind } : { ok: false, error: text, code, ...kind };
}

/** The notes with `date` set to `content`, or removed when the text is blank; other entries keep their place. */
export function withDailyNote(notes: Record<string, string>, date: string, content: string | null): Record<string, string> {
  const entries = Object.entries(notes).filter(([key]) => key !== date || content !== null);
  const index = entries.findIndex(([key]) => key === date);
  if (content !== null) {
    if (index >= 0) entries[index] = [date, content];
    else entries.push([date, content]);
  }
  return Object.fromEntries(entries);
}
