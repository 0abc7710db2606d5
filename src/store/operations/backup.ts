import { dailyDateFromPath } from '../../paths/workspace-paths';
import type { StoreCore } from '../core';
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

export function backupOperations(core: StoreCore): BackupOperations {
  const { backend } = core;
  const api = core.env.api;
  return {
    restoreData: (data) => backend.write(() => backend.replaceAll(data)),
    markBackupCreated: () => backend.markBackupCreated(),
    requestPersistentStorage: () => backend.requestPersistentStorage(),
    collectBackupFiles: async () => {
      // Daily notes travel in the backup's data; these are the other files. A browser Workspace
      // lists none.
      const config = core.latestDailyConfig;
      const paths = core.state.files
        .map((file) => file.relativePath)
        .filter((path) => dailyDateFromPath(path, config) === null);
      const files = await Promise.all(paths.map((path) => api.readFile(path)));
      return Object.fromEntries(paths.map((path, index) => [path, files[index].content]));
    },
    previewBackupFiles: (files) => api.previewFileImport(files),
    importBackupFiles: async (files, choice, replace = false) => {
      const result = await api.importFileBundle(files, choice, replace);
      await core.refreshAfterWrite();
      return result;
    },
  };
}
