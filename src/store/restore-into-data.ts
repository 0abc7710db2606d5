// A backup brought into data the page holds whole (the browser's storage): merged or replaced
// on the page, then written in one step.
import { findBackupConflicts, mergeBackup, replaceFromBackup } from '../backup/backup';
import type { BackupRestore, BackupRestoreSteps } from './backup-restore';

const desktopBackupText = 'This backup contains native Workspace files. Restore it in the Harrowmere desktop app.';

export function restoreIntoData(steps: Pick<BackupRestoreSteps, 'restoreData' | 'currentData'>): BackupRestore {
  return {
    check: (backup) => {
      // Note files need a Workspace folder to go to.
      if (Object.keys(backup.files ?? {}).length > 0) throw new Error(desktopBackupText);
    },
    mergeConflicts: async (backup) => findBackupConflicts(steps.currentData(), backup.data),
    merge: async (backup, rule) => {
      const result = await steps.restoreData(mergeBackup(steps.currentData(), backup.data, rule));
      return result.ok ? { ok: true, alreadyCompleted: false, filesBroughtIn: false } : result;
    },
    replace: (backup) => steps.restoreData(replaceFromBackup(steps.currentData(), backup.data)),
  };
}
