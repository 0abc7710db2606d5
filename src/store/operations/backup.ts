import { dailyDateFromPath } from '../../paths/workspace-paths';
import type { StoreCore } from '../core';
import { knownNotes, reportChangedNotes, type KnownNotes } from '../restore-sync';
import type { WorkspaceStoreOperations } from '../types';

type BackupOperations = Pick<
  WorkspaceStoreOperations,
  | 'restoreData'
  | 'markBackupCreated'
  | 'requestPersistentStorage'
  | 'collectBackupFiles'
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
        () => (before ? reportChangedNotes(core, before) : Promise.resolve()),
      );
    },
    markBackupCreated: () => backend.markBackupCreated(),
    requestPersistentStorage: () => backend.requestPersistentStorage(),
    collectBackupFiles: async () => {
      // Daily notes travel in the backup's data; these are the other files. A browser Workspace
      // lists none.
      const config = core.state.dailyConfig;
      const paths = core.state.files
        .map((file) => file.relativePath)
        .filter((path) => dailyDateFromPath(path, config) === null);
      const files = await Promise.all(paths.map((path) => backend.readFile(path)));
      return Object.fromEntries(paths.map((path, index) => [path, files[index].content]));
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
          await reportChangedNotes(core, before);
        }
      }),
  };
}
