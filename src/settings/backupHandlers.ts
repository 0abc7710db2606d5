import { errorText } from '../records/refusal';
import {
  backupSizeLimit,
  backupSizeLimitText,
  backupText,
  checkBackup,
  createBackup,
  findBackupConflicts,
  isBackupFilePath,
  mergeBackup,
  parseBackup,
  replaceFromBackup,
  utf8Length,
  type BackupFile,
  type MergeRule,
} from '../backup/backup';
import type { ImportPreview, MigrationChoice, MigrationPreview, WorkspaceData } from '../records/types';
import { confirmAction } from '../ui/confirmAction';
import { plural, showOutcome } from './outcome';
import type { PendingBackupMerge, SettingsStore, ShowMessage } from './types';

export type BackupChooserMode = 'merge' | 'replace';

export type BackupOperations = Pick<
  SettingsStore,
  | 'restoreData'
  | 'markBackupCreated'
  | 'previewMigration'
  | 'migrateData'
  | 'importExistingBrowserData'
  | 'collectBackup'
  | 'previewBackupFiles'
  | 'importBackupFiles'
>;

export interface BackupContext {
  native: boolean;
  ops: BackupOperations;
  /** The Workspace data on screen when the handler reaches the step that needs it. */
  currentData(): WorkspaceData;
  show: ShowMessage;
  clearMessage(): void;
  setPending(pending: PendingBackupMerge | null): void;
  now(): Date;
  download: SettingsStore['downloadFile'];
}

export const replaceQuestion =
  'Replace all current Harrowmere notes, settings, and board tasks with this backup? Files not in the backup are moved to the recovery folder, not deleted.';

function megabytes(bytes: number): string {
  return (bytes / (1024 * 1024)).toFixed(1);
}

/** Notes whose names a backup cannot carry stay out of it, so that it can always be restored. */
function splitBackupFiles(files: Record<string, string>): { kept: Record<string, string>; leftOut: string[] } {
  const kept: [string, string][] = [];
  const leftOut: string[] = [];
  for (const [path, content] of Object.entries(files)) {
    if (isBackupFilePath(path)) kept.push([path, content]);
    else leftOut.push(path);
  }
  return { kept: Object.fromEntries(kept), leftOut };
}

function leftOutText(paths: string[]): string {
  return `It leaves out ${plural(paths.length, 'note')} whose name a backup cannot hold: ${paths.join(', ')}. Rename ${
    paths.length === 1 ? 'it' : 'them'
  } or copy ${paths.length === 1 ? 'it' : 'them'} from the Workspace folder.`;
}

function tooLargeText(what: string): string {
  return `Backup not downloaded: ${what}, and backups larger than ${backupSizeLimitText} cannot be restored. Copy the Workspace folder instead; it holds every note as an ordinary file.`;
}

function unsavedText(titles: string[]): string {
  return `It holds the notes as saved on disk, without the unsaved text of ${titles.join(', ')}.`;
}

export async function downloadBackup(ctx: BackupContext): Promise<void> {
  try {
    const now = ctx.now();
    const date = now.toISOString().slice(0, 10);
    const collected = await ctx.ops.collectBackup();
    if (collected.state === 'too-large') {
      ctx.show(tooLargeText(`the Workspace's notes alone come to ${megabytes(collected.bytes)} MB`), true);
      return;
    }
    const { kept, leftOut } = collected.files ? splitBackupFiles(collected.files) : { kept: undefined, leftOut: [] };
    const backup = createBackup(collected.data, now, kept);
    // What this dialog would refuse to restore is not offered as a backup.
    try {
      checkBackup(backup);
    } catch (refusal) {
      ctx.show(`Backup could not be created: it would not restore. ${errorText(refusal, '', 'hidden')}`.trim(), true);
      return;
    }
    const text = backupText(backup);
    const size = utf8Length(text);
    if (size > backupSizeLimit) {
      ctx.show(tooLargeText(`it would be ${megabytes(size)} MB`), true);
      return;
    }
    const outcome = await ctx.download(`harrowmere-backup-${date}.json`, text, 'application/json');
    if (!outcome.downloaded) {
      // A share sheet the user dismissed is no failure.
      if (outcome.error !== null) ctx.show(`Backup could not be created. ${outcome.error}`, true);
      return;
    }
    const recorded = await ctx.ops.markBackupCreated();
    const base = recorded.ok
      ? 'Backup downloaded.'
      : `Backup downloaded, but its timestamp was not saved: ${recorded.error}`;
    const warnings = [
      ...(collected.unsaved.length > 0 ? [unsavedText(collected.unsaved)] : []),
      ...(leftOut.length > 0 ? [leftOutText(leftOut)] : []),
    ];
    ctx.show([base, ...warnings].join(' '), !recorded.ok || warnings.length > 0);
  } catch (failure) {
    ctx.show(errorText(failure, 'Backup could not be created.', 'hidden'), true);
  }
}

const noFileConflicts: ImportPreview = { conflictCount: 0, conflicts: [] };

/** A migration whose work is already done writes nothing, so its conflicts are no choice to make. */
function openConflicts(preview: MigrationPreview): MigrationPreview {
  return preview.alreadyCompleted ? { ...preview, conflictCount: 0, noteConflicts: [], boardConflict: false } : preview;
}

export function partialRestoreText(failure: unknown): string {
  const reason = errorText(failure);
  return `Backup restore stopped part-way. The Daily notes, Board tasks and Workspace settings were replaced from the backup, but restoring its note files failed: ${reason} Notes restored before the failure stay restored. Nothing was deleted: the earlier versions of everything replaced are in the recovery folder (.harrowmere/recovery).`;
}

export function partialMergeText(failure: unknown): string {
  const reason = errorText(failure);
  return `Backup merge stopped part-way. The Daily notes and Board tasks of the backup were merged, but bringing in its note files failed: ${reason} Notes brought in before the failure stay. Nothing was deleted: the earlier versions of anything replaced are in the recovery folder (.harrowmere/recovery).`;
}

/** The note files of a merge whose Daily notes and Board are already in. */
async function importMergedFiles(ops: BackupOperations, files: Record<string, string>, choice: MigrationChoice) {
  try {
    return await ops.importBackupFiles(files, choice, false);
  } catch (failure) {
    throw new Error(partialMergeText(failure));
  }
}

function nativeConflicts(preview: MigrationPreview, files: ImportPreview = noFileConflicts): PendingBackupMerge['conflicts'] {
  return {
    count: preview.conflictCount + files.conflictCount,
    noteDates: [...preview.noteConflicts, ...files.conflicts],
    taskIds: preview.boardConflict ? ['native-board'] : [],
  };
}

export async function importBackupFile(ctx: BackupContext, file: File, mode: BackupChooserMode): Promise<void> {
  const { ops } = ctx;
  try {
    if (file.size > backupSizeLimit) throw new Error(`Backup files must be ${backupSizeLimitText} or smaller.`);
    const backup = parseBackup(await file.text());
    const files = backup.files ?? {};
    if (!ctx.native && Object.keys(files).length > 0) {
      throw new Error('This backup contains native Workspace files. Restore it in the Harrowmere desktop app.');
    }
    if (mode === 'replace' && !(await confirmAction(replaceQuestion))) return;

    if (mode === 'merge' && ctx.native) {
      const [preview, filePreview] = await Promise.all([ops.previewMigration(backup.data), ops.previewBackupFiles(files)]);
      const conflicts = nativeConflicts(openConflicts(preview), filePreview);
      if (conflicts.count > 0) {
        ctx.setPending({ backup, conflicts });
        ctx.clearMessage();
        return;
      }
      const migrated = await ops.migrateData(backup.data, 'current');
      await importMergedFiles(ops, files, 'current');
      ctx.show(
        migrated.alreadyCompleted
          ? 'This backup was already imported.'
          : 'Backup imported into the Workspace. No conflicts were found.',
      );
      return;
    }

    if (mode === 'merge') {
      const conflicts = findBackupConflicts(ctx.currentData(), backup.data);
      if (conflicts.count > 0) {
        ctx.setPending({ backup, conflicts });
        ctx.clearMessage();
        return;
      }
    }
    // A refused bundle must stop the replace before anything is written.
    if (mode === 'replace' && ctx.native) await ops.previewBackupFiles(files, 'imported');
    const next =
      mode === 'merge' ? mergeBackup(ctx.currentData(), backup.data) : replaceFromBackup(ctx.currentData(), backup.data);
    const result = await ops.restoreData(next);
    if (result.ok && mode === 'replace' && ctx.native) {
      try {
        await ops.importBackupFiles(files, 'imported', true);
      } catch (failure) {
        ctx.show(partialRestoreText(failure), true);
        return;
      }
    }
    showOutcome(result, mode === 'merge' ? 'Backup merged. No conflicts were found.' : 'Backup restored.', ctx.show);
  } catch (failure) {
    ctx.show(errorText(failure, 'Backup restore failed.', 'appended'), true);
  }
}

function migrationChoice(rule: MergeRule): MigrationChoice {
  return rule === 'backup' ? 'imported' : rule;
}

export async function resolveBackupMerge(
  ctx: BackupContext,
  pending: PendingBackupMerge | null,
  rule: MergeRule,
): Promise<void> {
  if (!pending) return;
  const resolved = plural(pending.conflicts.count, 'conflict');
  const { ops } = ctx;
  if (ctx.native) {
    try {
      const choice = migrationChoice(rule);
      const migrated = await ops.migrateData(pending.backup.data, choice);
      const imported = await importMergedFiles(ops, pending.backup.files ?? {}, choice);
      ctx.setPending(null);
      if (migrated.alreadyCompleted && imported.imported === 0 && imported.copied === 0) {
        ctx.show(pending.backup.files === undefined ? 'This browser data was already imported.' : 'This backup was already imported.');
      } else {
        ctx.show(`Backup imported with ${resolved} resolved.`);
      }
    } catch (failure) {
      // The pending merge stays, so another rule can be tried.
      ctx.show(errorText(failure, 'Backup import failed.', 'appended'), true);
    }
    return;
  }
  try {
    const result = await ops.restoreData(mergeBackup(ctx.currentData(), pending.backup.data, rule));
    if (result.ok) ctx.setPending(null);
    showOutcome(result, `Backup merged with ${resolved} resolved.`, ctx.show);
  } catch (failure) {
    ctx.show(errorText(failure, 'Backup import failed.', 'appended'), true);
  }
}

export async function importBrowserData(ctx: BackupContext): Promise<void> {
  try {
    const { source, preview } = await ctx.ops.importExistingBrowserData();
    // Its conflicts were settled when it was imported: offering them again would write nothing.
    if (preview.alreadyCompleted) {
      ctx.show('This browser data was already imported.');
      return;
    }
    if (preview.conflictCount > 0) {
      const backup: BackupFile = createBackup(source, ctx.now());
      ctx.setPending({ backup, conflicts: nativeConflicts(preview) });
      ctx.show('Browser data was found. Choose how to handle conflicts before importing.');
      return;
    }
    const migrated = await ctx.ops.migrateData(source, 'current');
    ctx.show(
      migrated.alreadyCompleted
        ? 'This browser data was already imported.'
        : 'Browser data imported and verified. The original browser data was left untouched.',
    );
  } catch (failure) {
    ctx.show(errorText(failure, 'Browser data could not be imported.', 'appended'), true);
  }
}
