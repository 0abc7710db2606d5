// A backup brought into data the page holds whole (the browser's storage): merged or replaced
// on the page, then written in one step.
import { backupText, createBackup, findBackupConflicts, mergeBackup, replaceFromBackup } from '../backup/backup';
import type { BackupRestore, BackupRestoreSteps, ReplacingStep } from './backup-restore';

const desktopBackupText = 'This backup contains native Workspace files. Restore it in the Harrowmere desktop app.';

/** Named for what it holds, beside the backups the user downloads, under the same UTC date rule. */
export function keptBackupName(step: ReplacingStep, now: Date): string {
  return `harrowmere-backup-before-${step}-${now.toISOString().slice(0, 10)}.json`;
}

function notKeptText(step: ReplacingStep, error: string | null): string {
  const what = step === 'restore' ? 'Backup not restored' : 'Backup not merged';
  if (error === null) return `${what}: the backup of the current data was not saved, so nothing was replaced.`;
  return `${what}: the backup of the current data could not be downloaded, so nothing was replaced. ${error}`;
}

type DataSteps = Pick<BackupRestoreSteps, 'restoreData' | 'currentData' | 'collectBackup' | 'downloadFile'>;

export function restoreIntoData(steps: DataSteps): BackupRestore {
  /**
   * A browser has no recovery folder: what a step replaces reaches the user as a backup file
   * before anything is written, or the step does not run.
   */
  async function keepCurrent(step: ReplacingStep, now: Date): Promise<{ ok: true; name: string } | { ok: false; error: string }> {
    const name = keptBackupName(step, now);
    // Saves the open editors first, so the copy holds what they show.
    const collected = await steps.collectBackup();
    const data = collected.state === 'collected' ? collected.data : steps.currentData();
    const outcome = await steps.downloadFile(name, backupText(createBackup(data, now)), 'application/json');
    return outcome.downloaded ? { ok: true, name } : { ok: false, error: notKeptText(step, outcome.error) };
  }

  return {
    check: (backup) => {
      // Note files need a Workspace folder to go to.
      if (Object.keys(backup.files ?? {}).length > 0) throw new Error(desktopBackupText);
    },
    keepsReplacedAs: keptBackupName,
    mergeConflicts: async (backup) => findBackupConflicts(steps.currentData(), backup.data),
    merge: async (backup, rule, now) => {
      // Only the backup's versions replace anything; the other rules keep every current text.
      const replaces = rule === 'backup' && findBackupConflicts(steps.currentData(), backup.data).count > 0;
      const kept = replaces ? await keepCurrent('merge', now) : null;
      if (kept && !kept.ok) return kept;
      const result = await steps.restoreData(mergeBackup(steps.currentData(), backup.data, rule));
      return result.ok ? { ok: true, alreadyCompleted: false, filesBroughtIn: false, keptAs: kept?.name ?? null } : result;
    },
    replace: async (backup, now) => {
      const kept = await keepCurrent('restore', now);
      if (!kept.ok) return kept;
      const result = await steps.restoreData(replaceFromBackup(steps.currentData(), backup.data));
      return result.ok ? { ok: true, keptAs: kept.name } : result;
    },
  };
}
