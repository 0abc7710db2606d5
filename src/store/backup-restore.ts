// What every storage offers for bringing a backup in; each backend says how it is done.
import type { BackupConflicts, BackupFile, MergeRule } from '../backup/backup';
import type { WorkspaceData } from '../records/types';
import type { OperationResult, WorkspaceStoreOperations } from './types';

/** A merge that went in: whether its data was in already, and whether it brought note files. */
export type BackupMergeOutcome = { ok: true; alreadyCompleted: boolean; filesBroughtIn: boolean } | Extract<OperationResult, { ok: false }>;

export interface BackupRestore {
  /** Throws, before anything is asked or written, for a backup this storage cannot take. */
  check(backup: BackupFile): void;
  /** What a merge of `backup` would have to choose between. */
  mergeConflicts(backup: BackupFile): Promise<BackupConflicts>;
  /** Merges `backup`, settling every conflict by `rule`. */
  merge(backup: BackupFile, rule: MergeRule): Promise<BackupMergeOutcome>;
  /** Replaces everything with what `backup` holds; nothing is deleted, what it replaced is kept. */
  replace(backup: BackupFile): Promise<OperationResult>;
}

/** The store's own operations a backup is brought in with, and the data on screen when a step needs it. */
export type BackupRestoreSteps = Pick<
  WorkspaceStoreOperations,
  'restoreData' | 'previewMigration' | 'migrateData' | 'previewBackupFiles' | 'importBackupFiles'
> & { currentData(): WorkspaceData };
