import { Folder, FolderOpen, HardDrive, Upload } from 'lucide-react';
import { WrappingPath } from '../ui/PathText';
import { importBrowserData, type BackupContext } from './backupHandlers';
import { ActionButton, type RunHandler } from './section-layout';
import type { SettingsStore, ShowMessage } from './types';
import {
  changeWorkspaceFromSettings,
  defaultWorkspacePath,
  openWorkspaceFolder,
  switchToDefaultWorkspace,
  type WorkspaceFields,
} from './workspaceHandlers';

/** Another Workspace, the folder in the file manager, and the import of the browser's data. */
export function WorkspaceActions({
  store,
  busy,
  run,
  show,
  fields,
  backupContext,
}: {
  store: SettingsStore;
  busy: boolean;
  run: RunHandler;
  show: ShowMessage;
  fields: WorkspaceFields;
  backupContext: BackupContext;
}) {
  const { workspaceStatus } = store;
  const sandboxed = workspaceStatus?.sandboxed === true;
  return (
    <div className="grid gap-2 sm:grid-cols-2">
      <ActionButton
        icon={FolderOpen}
        title="Choose / Change Workspace"
        detail="Select a local folder"
        disabled={busy}
        onClick={() => run(() => changeWorkspaceFromSettings(store, fields))}
      />
      <ActionButton
        icon={Folder}
        title="Open Workspace Folder"
        detail="Show in Explorer or Finder"
        disabled={busy}
        onClick={() => run(() => openWorkspaceFolder(store, show))}
      />
      {!sandboxed ? (
        <ActionButton
          icon={HardDrive}
          title="Choose Default Workspace"
          detail={<WrappingPath path={defaultWorkspacePath(workspaceStatus)} />}
          disabled={busy}
          onClick={() => run(() => switchToDefaultWorkspace(store, workspaceStatus, show))}
        />
      ) : null}
      <ActionButton
        icon={Upload}
        title="Import browser data"
        detail="Explicit, verified migration"
        disabled={busy}
        onClick={() => run(() => importBrowserData(backupContext))}
      />
    </div>
  );
}
