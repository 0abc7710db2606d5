// What every storage offers for bringing a backup in; each backend says how it is done.
import type { BackupConflicts, BackupFile, MergeRule } from '../backup/backup';
import type { WorkspaceData } from '../records/types';
import type { OperationResult, WorkspaceStoreOperations } from './types';

type Failure = Extract<OperationResult, { ok: false }>;

/**
 * `keptAs`: the name of the backup of the data as it was that was downloaded before anything was
 * replaced, where the storage has no recovery folder to keep it in; null when none was needed.
 */
export type BackupReplaceOutcome = { ok: true; keptAs: string | null } | Failure;

/** A merge that went in: whether its data was in already, and whether it brought note files. */
export type BackupMergeOutcome = { ok: true; alreadyCompleted: boolean; filesBroughtIn: boolean; keptAs: string | null } | Failure;

/** What a download of the data as it was is made before: a replace, or a merge that takes backup versions. */
export type ReplacingStep = 'restore' | 'merge';

export interface BackupRestore {
  /** Throws, before anything is asked or written, for a backup this storage cannot take. */
  check(backup: BackupFile): void;
  /**
   * The name of the download of the data as it is that `step` makes before it replaces anything,
   * for the question asked first; null where what it replaces is kept in the recovery folder.
   */
  keepsReplacedAs(step: ReplacingStep, now: Date): string | null;
  /** What a merge of `backup` would have to choose between. */
  mergeConflicts(backup: BackupFile): Promise<BackupConflicts>;
  /** Merges `backup`, settling every conflict by `rule`. */
  merge(backup: BackupFile, rule: MergeRule, now: Date): Promise<BackupMergeOutcome>;
  /** Replaces everything with what `backup` holds; nothing is deleted, what it replaced is kept. */
  replace(backup: BackupFile, now: Date): Promise<BackupReplaceOutcome>;
}

/** The store's own operations a backup is brought in with, and the data on screen when a step needs it. */
export type BackupRestoreSteps = Pick<
  WorkspaceStoreOperations,
  'restoreData' | 'previewMigration' | 'migrateData' | 'previewBackupFiles' | 'importBackupFiles' | 'collectBackup' | 'downloadFile'
> & { currentData(): WorkspaceData };
