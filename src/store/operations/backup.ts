import { backupSizeLimit } from '../../backup/backup';
import { readBackupNotes } from '../backup-notes';
import type { StoreCore } from '../engine-interface';
import { knownNotes, reportChangedNotes, type KnownNotes } from '../restore-sync';
import type { WorkspaceStoreOperations } from '../types';

type BackupOperations = Pick<
  WorkspaceStoreOperations,
  | 'restoreData'
  | 'markBackupCreated'
  | 'requestPersistentStorage'
  | 'collectBackup'
  | 'previewBackupFiles'
  | 'importBackupFiles'
>;

/** Reloads what a restore may have changed; a failed reload leaves the lists as they were. */
export async function reloadAfterRestore(core: StoreCore): Promise<void> {
  try {
    await core.reloadNow();
  } catch {
    await core.refreshAfterWrite();
  }
}

export function backupOperations(core: StoreCore): BackupOperations {
  const { backend } = core;
  return {
    restoreData: (data) => {
      let before: KnownNotes | null = null;
      return core.write(
        () => {
          before = knownNotes(core);
          return backend.replaceAll(data);
        },
        // A restore removes only what the backup does not hold (a merge removes nothing).
        () => (before ? reportChangedNotes(core, before, 'backup-replace') : Promise.resolve()),
      );
    },
    markBackupCreated: () => backend.markBackupCreated(),
    requestPersistentStorage: () => backend.requestPersistentStorage(),
    collectBackup: async () => {
      // What the editors hold goes to disk first, as before every operation on the whole
      // Workspace; what could not be saved is named to the user instead of stopping the backup.
      try {
        await core.flushAllEditors();
      } catch {
        await core.runOnQueue(async () => undefined);
      }
      const unsaved = [...core.unsavedChecks.values()].flatMap((check) => check()).map((text) => text.title);
      // From disk, not from what the page last saw: notes made or changed by other programs
      // since then belong in the backup too.
      const listed = await backend.listNotesNow();
      // Each note's bytes reach the backup at least once, so their sum alone tells a Workspace
      // too large for one before any note is read.
      const bytes = (listed ?? []).reduce((sum, file) => sum + file.size, 0);
      if (bytes > backupSizeLimit) return { state: 'too-large', bytes };
      const { data, dailyConfig } = await backend.readBackupData();
      const drawings = backend.hasDrawings();
      if (listed === null) return { state: 'collected', data, unsaved, leftOut: [], drawings };
      const paths = listed.map((file) => file.relativePath);
      const notes = await readBackupNotes((path) => backend.readFile(path), paths, data, dailyConfig);
      return { state: 'collected', ...notes, unsaved, drawings };
    },
    previewBackupFiles: (files, choice) => backend.previewFileImport(files, choice),
    importBackupFiles: (files, choice, replace = false) =>
      core.runOnQueue(async () => {
        const before = knownNotes(core);
        try {
          return await backend.importFileBundle(files, choice, replace);
        } finally {
          // A bundle can bring back Daily notes too, and an import that stopped part-way has
          // still changed what it reached.
          await reloadAfterRestore(core);
          await reportChangedNotes(core, before, replace ? 'backup-replace' : undefined);
        }
      }),
  };
}
