import type { StoreCore } from '../engine-interface';
import type { WorkspaceStoreOperations } from '../types';
import { backupOperations } from './backup';
import { boardOperations } from './board';
import { fileOperations } from './files';
import { noteOperations } from './notes';
import { settingsOperations } from './settings';
import { workspaceOperations } from './workspace';

export function buildOperations(core: StoreCore): WorkspaceStoreOperations {
  const files = fileOperations(core);
  const operations = {
    ...files,
    ...noteOperations(core, files),
    ...settingsOperations(core),
    ...workspaceOperations(core),
    ...backupOperations(core),
    ...boardOperations(core),
  };
  const restore = core.backend.backupRestore({ ...operations, currentData: () => core.state.data });
  // Only the native side runs them beside the page. A browser's restore first saves the open
  // editors into the copy it downloads, and those writes would wait on a hold of its own.
  if (!core.backend.native) return { ...operations, backupRestore: restore };
  return {
    ...operations,
    // Each as a whole: the window's close waits for all of its steps, never for half of them.
    migrateData: (data, choice) => core.runTransfer(() => operations.migrateData(data, choice)),
    backupRestore: {
      ...restore,
      merge: (backup, rule, now) => core.runTransfer(() => restore.merge(backup, rule, now)),
      replace: (backup, now) => core.runTransfer(() => restore.replace(backup, now)),
    },
  };
}
