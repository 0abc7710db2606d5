import { errorText } from '../records/refusal';
import {
  backupSizeLimit,
  backupSizeLimitText,
  backupText,
  checkBackup,
  createBackup,
  isBackupFilePath,
  parseBackup,
  utf8Length,
  type BackupFile,
  type MergeRule,
} from '../backup/backup';
import type { WorkspaceData } from '../records/types';
import { migrationConflicts } from '../store/restore-into-folder';
import { confirmAction } from '../ui/confirmAction';
import type { LeftOutNote } from '../store/types';
import {
  backupTooLargeText,
  drawingsText,
  leftOutText,
  notesTooLargeText,
  replaceQuestion,
  replaceQuestionKeeping,
  unsavedText,
  withKept,
} from './backupAnswers';
import { plural, showOutcome } from './outcome';
import type { PendingBackupMerge, SettingsStore, ShowMessage } from './types';

export type BackupChooserMode = 'merge' | 'replace';

export type BackupOperations = Pick<
  SettingsStore,
  'markBackupCreated' | 'migrateData' | 'importExistingBrowserData' | 'collectBackup' | 'backupRestore'
>;

export interface BackupContext {
  /** Only for the words: the desktop app says where a merged backup went. */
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

// Shown while the work runs; the window stays usable meanwhile.
const restoringText = 'Restoring the backup…';
const mergingText = 'Merging the backup…';

/** Notes whose names a backup cannot carry stay out of it, so that it can always be restored. */
function splitBackupFiles(files: Record<string, string>): { kept: Record<string, string>; leftOut: LeftOutNote[] } {
  const kept: [string, string][] = [];
  const leftOut: LeftOutNote[] = [];
  for (const [path, content] of Object.entries(files)) {
    if (isBackupFilePath(path)) kept.push([path, content]);
    else leftOut.push({ path, cause: 'name', error: null });
  }
  return { kept: Object.fromEntries(kept), leftOut };
}

export async function downloadBackup(ctx: BackupContext): Promise<void> {
  try {
    const now = ctx.now();
    const date = now.toISOString().slice(0, 10);
    const collected = await ctx.ops.collectBackup();
    if (collected.state === 'too-large') {
      ctx.show(notesTooLargeText(collected.bytes), true);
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
      ctx.show(backupTooLargeText(size), true);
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
    const allLeftOut = [...collected.leftOut, ...leftOut];
    const warnings = [
      ...(collected.unsaved.length > 0 ? [unsavedText(collected.unsaved)] : []),
      ...(allLeftOut.length > 0 ? [leftOutText(allLeftOut)] : []),
    ];
    const drawings = drawingsText(collected.drawings, ctx.native, allLeftOut.length > 0);
    ctx.show([base, ...warnings, ...(drawings ? [drawings] : [])].join(' '), !recorded.ok || warnings.length > 0);
  } catch (failure) {
    // What stopped it (a file of the Workspace that cannot be read names itself) is for the user to mend.
    ctx.show(errorText(failure, 'Backup could not be created.', 'appended'), true);
  }
}

export { partialMergeText, partialRestoreText } from '../store/restore-into-folder';

export async function importBackupFile(ctx: BackupContext, file: File, mode: BackupChooserMode): Promise<void> {
  const restore = ctx.ops.backupRestore;
  try {
    if (file.size > backupSizeLimit) throw new Error(`Backup files must be ${backupSizeLimitText} or smaller.`);
    const backup = parseBackup(await file.text());
    restore.check(backup);
    if (mode === 'replace') {
      const now = ctx.now();
      const keptAs = restore.keepsReplacedAs('restore', now);
      if (!(await confirmAction(keptAs === null ? replaceQuestion : replaceQuestionKeeping(keptAs)))) return;
      ctx.show(restoringText);
      const replaced = await restore.replace(backup, now);
      showOutcome(replaced, withKept('Backup restored.', replaced.ok ? replaced.keptAs : null), ctx.show);
      return;
    }
    ctx.show(mergingText);
    const conflicts = await restore.mergeConflicts(backup);
    if (conflicts.count > 0) {
      ctx.setPending({ backup, conflicts });
      ctx.clearMessage();
      return;
    }
    const merged = await restore.merge(backup, 'current', ctx.now());
    if (!merged.ok) ctx.show(merged.error, true);
    // Note files brought in are news even when the data was in already.
    else if (merged.alreadyCompleted && !merged.filesBroughtIn) ctx.show('This backup was already imported.');
    else ctx.show(ctx.native ? 'Backup imported into the Workspace. No conflicts were found.' : 'Backup merged. No conflicts were found.');
  } catch (failure) {
    ctx.show(errorText(failure, 'Backup restore failed.', 'appended'), true);
  }
}

export async function resolveBackupMerge(
  ctx: BackupContext,
  pending: PendingBackupMerge | null,
  rule: MergeRule,
): Promise<void> {
  if (!pending) return;
  const resolved = plural(pending.conflicts.count, 'conflict');
  try {
    ctx.show('Merging…');
    const merged = await ctx.ops.backupRestore.merge(pending.backup, rule, ctx.now());
    // A failed merge stays pending, so another rule can be tried.
    if (!merged.ok) {
      ctx.show(merged.error, true);
      return;
    }
    ctx.setPending(null);
    if (merged.alreadyCompleted && !merged.filesBroughtIn) {
      ctx.show(pending.backup.files === undefined ? 'This browser data was already imported.' : 'This backup was already imported.');
    } else {
      ctx.show(withKept(ctx.native ? `Backup imported with ${resolved} resolved.` : `Backup merged with ${resolved} resolved.`, merged.keptAs));
    }
  } catch (failure) {
    ctx.show(errorText(failure, 'Backup import failed.', 'appended'), true);
  }
}

export async function importBrowserData(ctx: BackupContext): Promise<void> {
  try {
    ctx.show('Importing the browser data…');
    const { source, preview } = await ctx.ops.importExistingBrowserData();
    // Its conflicts were settled when it was imported: offering them again would write nothing.
    if (preview.alreadyCompleted) {
      ctx.show('This browser data was already imported.');
      return;
    }
    if (preview.conflictCount > 0) {
      const backup: BackupFile = createBackup(source, ctx.now());
      ctx.setPending({ backup, conflicts: migrationConflicts(preview) });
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
