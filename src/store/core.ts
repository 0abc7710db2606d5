// What the operations and the two backends see of the engine.
import type { NativeApi } from '../native-api/types';
import type { DailyConfig, DailyNote, FileChangeEvent, FileEntry, WorkspaceData, WorkspaceStatus } from '../records/types';
import type { CloseMode, OperationResult, PersistenceRequestResult, UnsavedCheck, WorkspaceStoreState } from './types';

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
}

export interface LoadedSnapshot {
  data: WorkspaceData | null;
  files: FileEntry[];
  directories: string[];
  dailyRevisions: Record<string, string>;
  dailyConfig: DailyConfig;
}

/** Makes the data to commit from the data committed when the write runs. */
export type DataStep = (latest: WorkspaceData) => Promise<WorkspaceData>;

export interface StoreCore {
  readonly env: StoreEnvironment;
  readonly backend: Backend;
  /** What the views see now. */
  readonly state: WorkspaceStoreState;
  /** The data of the last commit, ahead of a render that may not have happened yet. */
  readonly latestData: WorkspaceData;
  readonly latestDailyConfig: DailyConfig;
  /** Revisions the page last read or wrote, sent back so that a save never overwrites an outside edit. */
  readonly dailyRevisions: Map<string, string>;
  readonly fileRevisions: Map<string, string>;
  readonly flushers: Map<string, (purpose?: 'close') => Promise<OperationResult>>;
  readonly pathRemappers: Map<string, (from: string, to: string) => void>;
  readonly unsavedChecks: Map<string, UnsavedCheck>;
  /** Bumped by every switch that answered a ready Workspace. */
  readonly workspaceEpoch: number;

  /** Marks a Daily revision replaced by a read from disk rather than by our own save. */
  noteDailyRead(date: string): void;
  /** Taken when a Daily save is asked for; answers the expected revision to send when it runs. */
  dailySaveBasis(date: string): () => string | null;

  setState(patch: Partial<WorkspaceStoreState>): void;
  commitData(data: WorkspaceData): void;
  isCurrent(run: number): boolean;
  runOnQueue<T>(step: () => Promise<T>): Promise<T>;
  acceptSavedData(data: WorkspaceData): void;
  writeFailed(message: string): OperationResult;
  startupFailed(run: number, error: unknown): void;

  loadReadyWorkspace(): Promise<LoadedSnapshot & { snapshotStatus: WorkspaceStatus }>;
  applyWorkspaceSnapshot(record: LoadedSnapshot, status: WorkspaceStatus): WorkspaceData | null;
  /** Loads and applies the snapshot at once; only for use inside a step of the queue. */
  reloadNow(): Promise<WorkspaceData>;
  reloadWorkspaceSnapshot(): Promise<WorkspaceData>;
  ensureSubscribed(): Promise<void>;
  refreshWorkspaceFiles(): Promise<void>;
  refreshAfterWrite(): Promise<void>;
  flushAllEditors(): Promise<void>;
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
}

export interface DirectWriteHold {
  kind: 'switch' | 'move';
  /** A folder move's re-mapping, known once the move is done. */
  from: string | null;
  to: string | null;
  done: Promise<void>;
}

/**
 * Where the Workspace data lives: the desktop Workspace folder through the native commands, or
 * the browser's IndexedDB. Every difference between the desktop app and the browser page is a
 * member here; the operations never ask which one they run on.
 */
export interface Backend {
  defaultData(now: Date): WorkspaceData;
  /** Reads the Workspace at start-up; answers the cleanup of what it set up. */
  start(run: number): () => void;
  /** What the page shows when start-up failed. */
  fallbackData(): WorkspaceData;
  /** Queues a write of the Workspace data and commits what `step` answers; never rejects. */
  write(step: DataStep, afterCommit?: () => Promise<void>): Promise<OperationResult>;
  /** Throws `message` where only the desktop app can do the action. */
  requireDesktop(message: string): void;
  refreshWorkspaceFiles(): Promise<void>;

  // Called inside a `write` step with the data about to be committed.
  saveDailyNote(date: string, content: string, force: boolean, data: WorkspaceData, expectedRevision: string | null): Promise<void>;
  saveTheme(data: WorkspaceData): Promise<void>;
  saveWorkspaceName(data: WorkspaceData): Promise<void>;
  saveTasks(data: WorkspaceData): Promise<void>;
  /** Replaces everything and answers the data to commit. */
  replaceAll(data: WorkspaceData): Promise<WorkspaceData>;

  readDailyNote(date: string): Promise<DailyNote>;
  /** The notes whose lower-cased text holds the lower-cased query; null once a newer search began. */
  searchNotes(query: string): Promise<string[] | null>;
  readInk(path: string): Promise<string | null>;
  saveInk(path: string, content: string | null): Promise<void>;
  markBackupCreated(): Promise<OperationResult>;
  requestPersistentStorage(): Promise<PersistenceRequestResult>;
}

/** A command rejects with a plain text; anything else thrown carries its own message. */
export function failureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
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
