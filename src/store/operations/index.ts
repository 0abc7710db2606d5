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
  return { ...operations, backupRestore: core.backend.backupRestore({ ...operations, currentData: () => core.state.data }) };
}
