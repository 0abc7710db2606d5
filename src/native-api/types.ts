import type {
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
  Task,
  Theme,
  WorkspaceCandidate,
  WorkspaceData,
  WorkspaceSnapshot,
  WorkspaceStatus,
  UnsavedTextKept,
} from '../records/types';

type FileMap = Record<string, string>;

/** The commands the page sends, one member each; every refusal rejects with the command's text. */
export interface NativeApi {
  bootstrap(): Promise<WorkspaceStatus>;
  inspect(path: string): Promise<WorkspaceCandidate>;
  chooseFolder(): Promise<string | null>;
  activate(path: string, allowNonEmpty: boolean): Promise<WorkspaceStatus>;
  returnToDefault(allowNonEmpty: boolean): Promise<WorkspaceStatus>;
  openFolder(): Promise<void>;
  loadSnapshot(): Promise<WorkspaceSnapshot>;
  readDaily(date: string): Promise<DailyNote>;
  saveDaily(date: string, content: string, expectedRevision: string | null, force?: boolean): Promise<SaveResult>;
  saveDailyCopy(date: string, content: string): Promise<SaveResult>;
  listFiles(): Promise<FileEntry[]>;
  listDirectories(): Promise<string[]>;
  readFile(relativePath: string): Promise<NoteFile>;
  /** The notes whose lower-cased text holds the lower-cased query; null once a newer search began. */
  searchNotes(query: string): Promise<string[] | null>;
  saveFile(relativePath: string, content: string, expectedRevision: string | null, force?: boolean): Promise<SaveResult>;
  renameFile(from: string, to: string): Promise<string>;
  createFolder(relativePath: string): Promise<string>;
  moveFolder(from: string, to: string): Promise<string>;
  saveFileCopy(relativePath: string, content: string): Promise<string>;
  /**
   * Keeps the text of the editor named `key`, which cannot be saved, as its one recovery copy
   * (replacing the copy kept before); only the file name of `relativePath` names the copy.
   */
  keepUnsavedText(key: string, relativePath: string | null, content: string): Promise<KeptText>;
  /** Removes the editor's recovery copy (nothing when none is kept). */
  dropUnsavedText(key: string): Promise<void>;
  /**
   * Keeps, for good, a version of a text the user chose to write over (another program's) in the
   * recovery folder, under the file name of `relativePath` with ".previous-", a suffix and ".bak".
   */
  keepReplacedText(relativePath: string | null, content: string): Promise<KeptText>;
  deleteFile(relativePath: string): Promise<string>;
  readInk(relativePath: string): Promise<string | null>;
  /**
   * Writes the drawing (null removes it) in place of the version of `expectedRevision` (null: no
   * drawing was seen there); any other version found there is kept first, at `recoveryPath`.
   */
  saveInk(relativePath: string, content: string | null, expectedRevision: string | null): Promise<SaveResult>;
  disableScribble(): Promise<void>;
  /** Keeps the mode of the skin on screen for the window's first frame at the next start. */
  rememberWindowMode(mode: 'dark' | 'light'): Promise<void>;
  /** With the choice of the import to come, also refuses what that import would refuse before writing. */
  previewFileImport(files: FileMap, choice?: MigrationChoice): Promise<ImportPreview>;
  importFileBundle(files: FileMap, choice: MigrationChoice, replace?: boolean): Promise<ImportResult>;
  /** Answers the revision written; refused with an "EXTERNAL_CHANGE|" text when board.json is not the one of `expectedRevision` (null: none). */
  saveBoard(tasks: Task[], expectedRevision: string | null): Promise<string>;
  saveDailySettings(folder: string, layout: string): Promise<void>;
  saveSettings(workspaceName: string, theme: Theme): Promise<void>;
  replaceSnapshot(data: WorkspaceData): Promise<void>;
  previewMigration(data: WorkspaceData): Promise<MigrationPreview>;
  migrate(data: WorkspaceData, choice: MigrationChoice): Promise<MigrationResult>;
  /** Resolves with an unsubscribe function; after it is called the handler hears nothing more. */
  onChange(handler: (batch: FileChangeBatch) => void): Promise<() => Promise<void>>;
  /** Hears of each recovery copy written again elsewhere, or nowhere, after another program removed or changed it. */
  onUnsavedTextKept(handler: (told: UnsavedTextKept) => void): Promise<() => Promise<void>>;
}
