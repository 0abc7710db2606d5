import { readExistingBrowserData } from '../../browser-store/store';
import type { StoreCore } from '../engine-interface';
import { knownNotes, reportChangedNotes } from '../restore-sync';
import { reloadAfterRestore } from './backup';
import type { WorkspaceStoreOperations } from '../types';

type WorkspaceOperations = Pick<
  WorkspaceStoreOperations,
  | 'chooseWorkspace'
  | 'activateWorkspace'
  | 'returnToDefaultWorkspace'
  | 'inspectWorkspace'
  | 'openWorkspaceFolder'
  | 'previewMigration'
  | 'migrateData'
  | 'importExistingBrowserData'
>;

export function workspaceOperations(core: StoreCore): WorkspaceOperations {
  const { env, backend } = core;
  return {
    chooseWorkspace: async () => {
      const path = await backend.chooseFolder();
      if (path === null || path === undefined) return null;
      return backend.inspectWorkspace(path);
    },
    activateWorkspace: (path, allowNonEmpty) =>
      core.runAfterFlush('switch', () => core.switchWorkspace(() => backend.activateWorkspace(path, allowNonEmpty))),
    returnToDefaultWorkspace: (allowNonEmpty) =>
      core.runAfterFlush('switch', () => core.switchWorkspace(() => backend.returnToDefaultWorkspace(allowNonEmpty))),
    inspectWorkspace: (path) => backend.inspectWorkspace(path),
    openWorkspaceFolder: () => backend.openWorkspaceFolder(),
    previewMigration: (data) => backend.previewMigration(data),
    migrateData: (data, choice) =>
      core.runOnQueue(async () => {
        const before = knownNotes(core);
        try {
          return await backend.migrate(data, choice);
        } finally {
          await reloadAfterRestore(core);
          await reportChangedNotes(core, before);
        }
      }),
    importExistingBrowserData: async () => {
      const factory = env.indexedDB();
      if (!factory) throw new Error('IndexedDB is unavailable in this browser.');
      const source = await readExistingBrowserData(env.localStorage(), factory);
      if (source === null) {
        throw new Error(
          'No valid browser Workspace data was found in this desktop WebView. Import a downloaded JSON backup instead.',
        );
      }
      return { source, preview: await backend.previewMigration(source) };
    },
  };
}
