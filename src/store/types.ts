import type {
  DailyConfig,
  DailyNote,
  FileChangeEvent,
  FileEntry,
  ImportPreview,
  ImportResult,
  MigrationChoice,
  MigrationPreview,
  MigrationResult,
  NoteFile,
  Task,
  TaskColumn,
  Theme,
  WorkspaceCandidate,
  WorkspaceData,
  WorkspaceStatus,
} from '../records/types';
import type { RefusalKind } from '../records/refusal';
import type { TaskPatch } from './operations/board-tasks';
import type { BackupRestore } from './backup-restore';
import type { KeepResult } from './unsaved-keepers';
import type { DownloadOutcome } from '../backup/download';

export type { DownloadOutcome, TaskPatch };
export type { KeepResult } from './unsaved-keepers';

export type StorageHealth =
  | 'ready'
  | 'saving'
  | 'backup-recommended'
  | 'error'
  | 'migration-required'
  | 'migration-completed';

/**
 * What every queued write answers; it never rejects. A failure's `code` is the code of the
 * command refusal it came from, when that has one. A save that replaced another program's
 * version names where that version was kept (`recoveryPath`).
 */
export type OperationResult = { ok: true; recoveryPath?: string } | { ok: false; error: string; code?: string; kind?: RefusalKind };

/** A drawing's save: the revision written (null: removed, or a browser) and where another version found in its place was kept. */
export interface InkSaved {
  revision: string | null;
  recoveryPath: string | null;
}

/** Answers the notes whose text holds the query; null once a newer search began. */
export type NoteFileSearch = (query: string) => Promise<string[] | null>;

/**
 * What a note's save expects on disk: what the page last read or wrote there (`known`: its
 * revision, or no note when the page knows of none), no note at all (`absent`: a note removed
 * outside is written anew, never over one that came back), or anything (`replace`: the user
 * chose this text over another program's version, which is kept in recovery first).
 */
export type SaveExpectation = 'known' | 'absent' | 'replace';

/** `saveDailyNoteCopy` adds the copy's path to a success. */
export type CopyResult = { ok: true; path: string } | { ok: false; error: string };

export interface PersistenceRequestResult {
  ok: boolean;
  message: string;
}

/**
 * Saves what a view holds before a Workspace switch, a folder move or a Daily-location change
 * (`close`: before the window closes, which asks about drafts itself; `switch`: before another
 * Workspace opens, for which a text the Workspace left behind cannot take but a recovery copy
 * holds is no reason to stop).
 */
export type EditorFlusher = (purpose?: 'close' | 'switch') => Promise<OperationResult>;

/** A text a view holds that is not on disk: a draft never named, a conflict, a failed save. */
export interface UnsavedText {
  /** The editor's key in the store's keepers of unsaved text. */
  key: string;
  /** The note's path (or what names the copy); null for a draft never named. */
  path: string | null;
  /** How the user knows the note. */
  title: string;
  content: string;
  /** No save can take it until the user acts (a draft to name, a conflict to resolve). */
  blocked: boolean;
}

/** Tells the store which texts a view holds that are not on disk. */
export type UnsavedCheck = () => UnsavedText[];

/** Tells the store which notes a view has open: outside changes are looked at only for those. */
export type OpenPaths = () => readonly string[];

/** How the window is closing: it can ask the user, or the program must end (told to by the system). */
export type CloseMode = 'ask' | 'end';

/**
 * A note a backup leaves out: its bytes are no text the app can read ('encoding'), reading it
 * failed (`error` says how: 'unreadable'), or a backup cannot hold its name ('name').
 */
export interface LeftOutNote {
  path: string;
  cause: 'encoding' | 'unreadable' | 'name';
  error: string | null;
}

/** What a backup is made of, or why none can be. */
export type BackupCollection =
  | {
      state: 'collected';
      data: WorkspaceData;
      /** The notes other than Daily notes by path; absent where the Workspace has no note files (the browser). */
      files?: Record<string, string>;
      /** How the user knows each note whose text in an editor could not be saved first, so is not in the backup. */
      unsaved: string[];
      /** The notes on disk the backup cannot carry, each with why. */
      leftOut: LeftOutNote[];
      /** Whether this storage holds drawings, which no backup carries; null where that is not known cheaply. */
      drawings: boolean | null;
    }
  /** `bytes`: what the listed notes alone come to. */
  | { state: 'too-large'; bytes: number };

/** Tells a view that a folder moved, so it can rename what it holds. */
export type PathRemapper = (from: string, to: string) => void;

/** What a guarded task change expects to find, and what becomes of what it replaces. */
export interface TaskGuard {
  expected: TaskPatch;
  /** The task's texts as they are before the change are first kept in the recovery folder. */
  replaced?: 'keep-in-recovery';
}

/** A change of the Board's task list, applied to the list committed when the write runs. */
export type TaskListChange = (tasks: Task[]) => Task[];

export interface BrowserDataImport {
  source: WorkspaceData;
  preview: MigrationPreview;
}

/** Everything the views render; a new object whenever any member changes. */
export interface WorkspaceStoreState {
  data: WorkspaceData;
  ready: boolean;
  warnings: string[];
  lastError: string | null;
  storageHealth: StorageHealth;
  lastBackupAt: string | null;
  native: boolean;
  files: FileEntry[];
  directories: string[];
  dailyConfig: DailyConfig;
  workspaceStatus: WorkspaceStatus | null;
  /** The oldest outside change of an open note not yet handled; the latest one per path is kept. */
  externalChange: FileChangeEvent | null;
  /** From the flush before a Workspace switch or a Daily-location change until it ends: editors take no input. */
  switching: boolean;
  /** The titles of the notes a close of the window found unsaved, while the user is asked; else null. */
  unsavedAtClose: string[] | null;
  /**
   * Told to end, the program could keep these texts nowhere (each: its title and why): the window
   * stays open and says so, so that the user can still copy them; else null.
   */
  unkeptAtEnd: string[] | null;
  /** The window was asked to close while a restore, merge or import runs: it closes once that has ended. */
  closeWaitsForTransfer: boolean;
}

/**
 * The store's operations. They are stable functions for the store's life (safe to pass as
 * props and to list in effect dependencies), and each reads the store's internal values at
 * the moment it runs, not when the function was obtained.
 */
export interface WorkspaceStoreOperations {
  setDailyConfig(folder: string, layout: string): Promise<void>;
  clearError(): void;
  /** Clears the change handled (the one shown when none is given); a newer one of the same path stays. */
  clearExternalChange(change?: FileChangeEvent): void;
  /**
   * Drops every kept change that `unwanted` picks, showing the next one once: a burst of outside
   * changes to notes that are not open then costs one render, not one per change.
   */
  dropExternalChanges(unwanted: (change: FileChangeEvent) => boolean): void;
  registerFlush(name: string, flusher: EditorFlusher | null): void;
  registerPathRemap(name: string, remapper: PathRemapper | null): void;
  registerUnsavedCheck(name: string, check: UnsavedCheck | null): void;
  /**
   * Keeps the text of the editor named `key` that cannot be saved now (a conflict, a removed
   * note, a read-only turn, a failed save) in its one recovery copy, replacing the copy kept
   * before; `name` (a note's path, or another name that ends in the copy's file name) names the
   * copy, "Untitled.md" when null. In the Workspace's recovery folder, or where it cannot take
   * it, the program's data folder. Ending the program then need not wait for the editor.
   */
  keepUnsavedText(key: string, name: string | null, content: string): Promise<KeepResult>;
  /** The editor's text is saved, or the user let it go: its recovery copy goes. */
  dropUnsavedText(key: string): Promise<void>;
  /**
   * Hears of each recovery copy that another program removed or changed and that was written
   * again elsewhere, or could be kept nowhere; answers the function that stops it.
   */
  watchKeptAgain(listener: (key: string, result: KeepResult) => void): () => void;
  registerOpenPaths(name: string, list: OpenPaths | null): void;
  /** The user's answer to a close that found unsaved text: close the window all the same. */
  closeAnyway(): void;
  /** The user's answer to a close that found unsaved text: the window stays, nothing changes. */
  keepEditing(): void;
  createFolder(path: string): Promise<string>;
  moveFolder(from: string, to: string): Promise<string>;
  refreshWorkspaceFiles(): Promise<void>;
  saveDailyNote(date: string, content: string, expect?: SaveExpectation): Promise<OperationResult>;
  readDailyNote(date: string): Promise<DailyNote>;
  saveDailyNoteCopy(date: string, content: string): Promise<CopyResult>;
  readFile(path: string): Promise<NoteFile>;
  /** The notes whose text holds the query (by the search's rule); null once a newer search began. */
  searchNotes(query: string): Promise<string[] | null>;
  /**
   * The sidebar's search of the listed notes' text (by the search's rule); null where the
   * Workspace has no note files to search (the browser).
   */
  searchNoteFiles: NoteFileSearch | null;
  /** The dates that have a Daily note, for the Calendar's marks. */
  dailyNoteDates(files: readonly FileEntry[], dailyConfig: DailyConfig, dailyNotes: Record<string, string>): Set<string>;
  saveFile(path: string, content: string, expect?: SaveExpectation): Promise<OperationResult>;
  createFile(folder: string, name: string, content?: string): Promise<string>;
  renameFile(from: string, to: string): Promise<string>;
  saveFileCopy(path: string, content: string): Promise<string>;
  deleteFile(path: string): Promise<string>;
  readInk(path: string): Promise<string | null>;
  /**
   * Saves a drawing (null removes it) based on the drawing file of revision `expectedRevision`
   * (null: none was seen). Answers the revision written and where another version found in its
   * place was kept (the desktop app; a browser keeps no other version and knows no revisions).
   */
  saveInk(path: string, content: string | null, expectedRevision: string | null): Promise<InkSaved>;
  readOrCreateDailyTemplate(): Promise<string>;
  restoreData(data: WorkspaceData): Promise<OperationResult>;
  setTheme(theme: Theme): Promise<OperationResult>;
  setWorkspaceName(name: string): Promise<OperationResult>;
  /** Keeps the mode of the skin on screen for the window's first frame at the next start. */
  rememberWindowMode(mode: 'dark' | 'light'): Promise<void>;
  /** Asked by the mobile edition whenever the page shows. */
  disableScribble(): Promise<void>;
  /** Hands a file the page made to the user: the desktop app saves it, a browser offers it. */
  downloadFile(fileName: string, text: string, type?: string): Promise<DownloadOutcome>;
  markBackupCreated(): Promise<OperationResult>;
  requestPersistentStorage(): Promise<PersistenceRequestResult>;
  chooseWorkspace(): Promise<WorkspaceCandidate | null>;
  activateWorkspace(path: string, allowNonEmpty: boolean): Promise<WorkspaceStatus>;
  returnToDefaultWorkspace(allowNonEmpty: boolean): Promise<WorkspaceStatus>;
  inspectWorkspace(path: string): Promise<WorkspaceCandidate>;
  openWorkspaceFolder(): Promise<void>;
  previewMigration(data: WorkspaceData): Promise<MigrationPreview>;
  migrateData(data: WorkspaceData, choice: MigrationChoice): Promise<MigrationResult>;
  importExistingBrowserData(): Promise<BrowserDataImport>;
  /**
   * Reads what a backup holds from the Workspace as it is now, after the editors were saved.
   * A Workspace whose listed notes alone pass the size a backup may have is told so before
   * anything is read.
   */
  collectBackup(): Promise<BackupCollection>;
  previewBackupFiles(files: Record<string, string>, choice?: MigrationChoice): Promise<ImportPreview>;
  importBackupFiles(files: Record<string, string>, choice: MigrationChoice, replace?: boolean): Promise<ImportResult>;
  /** Merges or replaces from a backup as this storage takes one. */
  backupRestore: BackupRestore;
  /**
   * The one door for Board changes: runs `change` on the persistence queue against the task
   * list committed when the write starts, writes the whole new list, and commits it only
   * when the write succeeded. The Board's task operations are built on it.
   */
  updateBoardTasks(change: TaskListChange): Promise<OperationResult>;
  /** The rendered tasks of one column in display order; the same array while that column is unchanged. */
  getColumnTasks(column: TaskColumn): Task[];
  addTask(title: string, column: TaskColumn): Promise<OperationResult>;
  /**
   * With a guard, the patch is written only while the task still holds `guard.expected`: else
   * it fails with the code "TASK_CHANGED", or "TASK_REMOVED" when the task is gone, and neither
   * the banner nor the storage health hears of it.
   */
  updateTask(id: string, patch: TaskPatch, guard?: TaskGuard): Promise<OperationResult>;
  /** Puts the task back on the Board, under its own id when that is free, else under a new one. */
  restoreTask(task: Task): Promise<OperationResult>;
  deleteTask(id: string): Promise<OperationResult>;
  cycleStatus(id: string): Promise<OperationResult>;
  moveTask(id: string, column: TaskColumn, afterId?: string): Promise<OperationResult>;
  reorderWithinColumn(column: TaskColumn, activeId: string, overId: string): Promise<OperationResult>;
  clearDone(): Promise<OperationResult>;
  /** Runs every registered flusher, then waits for the writes already queued. */
  flushAllEditors(): Promise<void>;
}

/** The task operations the Board view calls. */
export type BoardTaskOperationName =
  | 'getColumnTasks'
  | 'addTask'
  | 'updateTask'
  | 'restoreTask'
  | 'deleteTask'
  | 'cycleStatus'
  | 'moveTask'
  | 'reorderWithinColumn'
  | 'clearDone';

/** What `useWorkspaceStore` answers: the rendered state and the operations in one object. */
export type WorkspaceStore = WorkspaceStoreState & WorkspaceStoreOperations;
