// The records that the page keeps and that cross the command boundary. Field order matters
// wherever a record is serialised (backups, the browser store), so every type lists its
// members in their stored order.

export const taskStatusValues = ['todo', 'in_progress', 'done', 'important', 'stopped'] as const;
export const taskColumnValues = ['col_todo', 'col_doing', 'col_done', 'col_parking'] as const;

export type TaskStatus = (typeof taskStatusValues)[number];
export type TaskColumn = (typeof taskColumnValues)[number];
export type Theme = 'dark' | 'light';
export type StorageMode = 'browser' | 'native';
export type DailyLayout = 'year-month' | 'flat';
export type NoteEncoding = 'utf-8' | 'utf-8-bom' | 'utf-16-le' | 'utf-16-be';
export type FileChangeKind = 'created' | 'modified' | 'removed' | 'changed';
export type WorkspaceState = 'ready' | 'needs-confirmation' | 'missing' | 'config-error';
export type CandidateClassification =
  | 'development-repository'
  | 'valid-workspace'
  | 'missing-folder'
  | 'empty-folder'
  | 'non-empty-unrelated';
export type MigrationChoice = 'current' | 'imported' | 'both';
export type BrowserMigrationSource = 'vexo-daily-workspace-v1' | 'legacy-quillrack' | 'empty' | 'indexeddb';

export interface Task {
  id: string;
  title: string;
  note: string;
  ownerName: string;
  ownerEmail: string;
  status: TaskStatus;
  column: TaskColumn;
  sortOrder: number;
  createdAt: number;
  updatedAt: number;
}

export interface UiSettings {
  theme: Theme;
}

export interface WorkspaceUi {
  name: string;
  storageMode: StorageMode;
}

export interface BrowserMigrationMetadata {
  status: 'pending' | 'complete';
  copiedAt: string;
  sourceKeys: string[];
}

export interface WorkspaceData {
  schemaVersion: 1;
  dailyNotes: Record<string, string>;
  tasks: Task[];
  settings: UiSettings;
  workspace: WorkspaceUi;
  migration: BrowserMigrationMetadata;
  updatedAt: string;
}

export interface DailyConfig {
  folder: string;
  layout: DailyLayout | string;
}

export interface WorkspaceSnapshot {
  data: WorkspaceData;
  workspacePath: string;
  defaultPath: string;
  isDefault: boolean;
  files: string[];
  dailyRevisions: Record<string, string>;
  dailyConfig: DailyConfig;
  /** Of the board.json the tasks came from; null when there is none. */
  boardRevision: string | null;
}

export interface WorkspaceStatus {
  state: WorkspaceState;
  path: string | null;
  defaultPath: string;
  isDefault: boolean;
  message: string | null;
  sandboxed: boolean;
  mobile: boolean;
}

export interface WorkspaceCandidate {
  path: string;
  classification: CandidateClassification;
  exists: boolean;
  nonEmpty: boolean;
  validWorkspace: boolean;
  requiresConfirmation: boolean;
  message: string | null;
}

export interface NoteFile {
  relativePath: string;
  content: string;
  revision: string;
  encoding: NoteEncoding;
  writableAsUtf8: boolean;
  modifiedAtMs: number | null;
}

export interface DailyNote {
  date: string;
  relativePath: string;
  content: string;
  exists: boolean;
  revision: string | null;
  encoding: NoteEncoding;
  writableAsUtf8: boolean;
  modifiedAtMs: number | null;
}

export interface SaveResult {
  relativePath: string;
  revision: string | null;
  recoveryPath: string | null;
  deleted: boolean;
}

/**
 * Where an editor's text that could not be saved is kept: `path` is relative to the Workspace for
 * a copy in its recovery folder (`inWorkspace`), else a path in the program's own data folder.
 */
export interface KeptText {
  path: string;
  inWorkspace: boolean;
}

/**
 * An editor's recovery copy that another program removed or changed, written again elsewhere than
 * the editor last heard (`kept`), or nowhere (`error`).
 */
export interface UnsavedTextKept {
  key: string;
  kept: KeptText | null;
  error: string | null;
}

export interface FileEntry {
  relativePath: string;
  name: string;
  extension: string;
  size: number;
  modifiedAtMs: number | null;
}

export interface MigrationPreview {
  conflictCount: number;
  noteConflicts: string[];
  boardConflict: boolean;
  alreadyCompleted: boolean;
}

export interface MigrationResult {
  importedNotes: number;
  skippedNotes: number;
  copiedNotes: number;
  boardAction: string;
  alreadyCompleted: boolean;
}

export interface ImportPreview {
  conflictCount: number;
  conflicts: string[];
}

export interface ImportResult {
  imported: number;
  skipped: number;
  copied: number;
}

export interface FileChangeEvent {
  kind: FileChangeKind;
  relativePath: string;
  /** Never sent by the native side: the page's own operation that made the change, where it knows. */
  cause?: ChangeCause;
}

/** "backup-replace": "Replace from backup" moved the note away, since the backup does not hold it. */
export type ChangeCause = 'backup-replace';

export type WatchStateName = 'watching' | 'limited' | 'gone' | 'stopped';

/** What the watcher on the Workspace sees now; `message` tells the user what it means (null while all is watched). */
export interface WatchState {
  state: WatchStateName;
  message: string | null;
}

/**
 * The payload of "workspace-file-change": the outside changes of one short window, each path
 * standing for itself and everything below it ("" for the whole Workspace), and the watcher's
 * state when it changed.
 */
export interface FileChangeBatch {
  changes: FileChangeEvent[];
  watch: WatchState | null;
}
