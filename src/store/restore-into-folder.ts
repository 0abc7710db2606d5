// A backup brought into the Workspace folder: its data through the migration, which keeps what
// it replaces, and its note files as a bundle.
import { replaceFromBackup, type BackupConflicts, type MergeRule } from '../backup/backup';
import { errorText } from '../records/refusal';
import type { ImportPreview, MigrationChoice, MigrationPreview } from '../records/types';
import type { BackupRestore, BackupRestoreSteps } from './backup-restore';

export function partialRestoreText(failure: unknown): string {
  const reason = errorText(failure);
  return `Backup restore stopped part-way. The Daily notes, Board tasks and Workspace settings were replaced from the backup, but restoring its note files failed: ${reason} Notes restored before the failure stay restored. Nothing was deleted: the earlier versions of everything replaced are in the recovery folder (.harrowmere/recovery).`;
}

export function partialMergeText(failure: unknown): string {
  const reason = errorText(failure);
  return `Backup merge stopped part-way. The Daily notes and Board tasks of the backup were merged, but bringing in its note files failed: ${reason} Notes brought in before the failure stay. Nothing was deleted: the earlier versions of anything replaced are in the recovery folder (.harrowmere/recovery).`;
}

const noFileConflicts: ImportPreview = { conflictCount: 0, conflicts: [] };

/** A migration whose work is already done writes nothing, so its conflicts are no choice to make. */
function openConflicts(preview: MigrationPreview): MigrationPreview {
  return preview.alreadyCompleted ? { ...preview, conflictCount: 0, noteConflicts: [], boardConflict: false } : preview;
}

/** The conflicts of a migration (and of the note files that come with it) as the user chooses between them. */
export function migrationConflicts(preview: MigrationPreview, files: ImportPreview = noFileConflicts): BackupConflicts {
  return {
    count: preview.conflictCount + files.conflictCount,
    noteDates: [...preview.noteConflicts, ...files.conflicts],
    taskIds: preview.boardConflict ? ['native-board'] : [],
  };
}

function migrationChoice(rule: MergeRule): MigrationChoice {
  return rule === 'backup' ? 'imported' : rule;
}

export function restoreIntoFolder(steps: BackupRestoreSteps): BackupRestore {
  /** The note files of a merge whose Daily notes and Board are already in. */
  async function importMergedFiles(files: Record<string, string>, choice: MigrationChoice) {
    try {
      return await steps.importBackupFiles(files, choice, false);
    } catch (failure) {
      throw new Error(partialMergeText(failure));
    }
  }

  return {
    check: () => undefined,
    // What a restore or merge replaces goes to the recovery folder; the native side keeps it.
    keepsReplacedAs: () => null,
    mergeConflicts: async (backup) => {
      const [preview, filePreview] = await Promise.all([
        steps.previewMigration(backup.data),
        steps.previewBackupFiles(backup.files ?? {}),
      ]);
      return migrationConflicts(openConflicts(preview), filePreview);
    },
    merge: async (backup, rule) => {
      const choice = migrationChoice(rule);
      const migrated = await steps.migrateData(backup.data, choice);
      const imported = await importMergedFiles(backup.files ?? {}, choice);
      return {
        ok: true,
        alreadyCompleted: migrated.alreadyCompleted,
        filesBroughtIn: imported.imported > 0 || imported.copied > 0,
        keptAs: null,
      };
    },
    replace: async (backup) => {
      const files = backup.files ?? {};
      // A refused bundle must stop the replace before anything is written.
      await steps.previewBackupFiles(files, 'imported');
      const result = await steps.restoreData(replaceFromBackup(steps.currentData(), backup.data));
      if (!result.ok) return result;
      try {
        await steps.importBackupFiles(files, 'imported', true);
      } catch (failure) {
        throw new Error(partialRestoreText(failure));
      }
      return { ok: true, keptAs: null };
    },
  };
}
