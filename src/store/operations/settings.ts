import type { WorkspaceData } from '../../records/types';
import { stampUpdatedAt } from '../../records/validators';
import { plainTextType } from '../../backup/download';
import type { StoreCore } from '../engine-interface';
import type { WorkspaceStoreOperations } from '../types';

type SettingsOperations = Pick<
  WorkspaceStoreOperations,
  'setTheme' | 'setWorkspaceName' | 'setDailyConfig' | 'clearError' | 'rememberWindowMode' | 'disableScribble' | 'downloadFile'
>;

export function settingsOperations(core: StoreCore): SettingsOperations {
  const { backend, env } = core;
  const write = (next: (latest: WorkspaceData) => WorkspaceData, save: (data: WorkspaceData) => Promise<void>) =>
    core.write(async (latest) => {
      const data = next(latest);
      await save(data);
      return data;
    });
  return {
    setTheme: (theme) =>
      write(
        (latest) => stampUpdatedAt({ ...latest, settings: { ...latest.settings, theme } }, env.now()),
        (data) => backend.saveTheme(data),
      ),
    setWorkspaceName: (name) => {
      const finalName = name.trim() || 'Harrowmere Workspace';
      return write(
        (latest) => stampUpdatedAt({ ...latest, workspace: { ...latest.workspace, name: finalName } }, env.now()),
        (data) => backend.saveWorkspaceName(data),
      );
    },
    setDailyConfig: async (folder, layout) => {
      await core.runAfterFlush('switch', async () => {
        await backend.saveDailySettings(folder, layout);
        await core.reloadWorkspaceSnapshot();
      });
    },
    clearError: () => core.setState({ lastError: null }),
    rememberWindowMode: (mode) => backend.rememberWindowMode(mode),
    disableScribble: () => backend.disableScribble(),
    downloadFile: (fileName, text, type = plainTextType) => backend.downloadFile(fileName, text, type),
  };
}
