// Stand-in: takes exactly the props the root passes, so the root can be wired and tested before
// the dialog exists.
import type { DailyConfig, WorkspaceData, WorkspaceStatus } from '../records/types';
import type { OperationResult, PersistenceRequestResult, StorageHealth, WorkspaceStore } from '../store';
import type { NotePage, Skin } from '../styles/skins';
import { Modal } from '../ui/Modal';

export interface SettingsDialogProps {
  data: WorkspaceData;
  storageHealth: StorageHealth;
  lastBackupAt: string | null;
  native: boolean;
  workspaceStatus: WorkspaceStatus | null;
  dailyConfig: DailyConfig;
  directories: string[];
  skin: Skin;
  notePage: NotePage;
  onClose: () => void;
  onSetSkin: (skin: Skin) => Promise<OperationResult>;
  onSetNotePage: (notePage: NotePage) => void;
  onSetWorkspaceName: WorkspaceStore['setWorkspaceName'];
  onRestore: WorkspaceStore['restoreData'];
  onBackupCreated: WorkspaceStore['markBackupCreated'];
  onRequestPersistence: () => Promise<PersistenceRequestResult>;
  onChooseWorkspace: WorkspaceStore['chooseWorkspace'];
  onInspectWorkspace: WorkspaceStore['inspectWorkspace'];
  onActivateWorkspace: WorkspaceStore['activateWorkspace'];
  onReturnToDefaultWorkspace: WorkspaceStore['returnToDefaultWorkspace'];
  onOpenWorkspaceFolder: WorkspaceStore['openWorkspaceFolder'];
  onPreviewMigration: WorkspaceStore['previewMigration'];
  onMigrateData: WorkspaceStore['migrateData'];
  onImportBrowserData: WorkspaceStore['importExistingBrowserData'];
  onCollectBackupFiles: WorkspaceStore['collectBackupFiles'];
  onPreviewBackupFiles: WorkspaceStore['previewBackupFiles'];
  onImportBackupFiles: WorkspaceStore['importBackupFiles'];
  onSetDailyConfig: WorkspaceStore['setDailyConfig'];
}

export function SettingsDialog({ onClose }: SettingsDialogProps) {
  return (
    <Modal label="Settings">
      <div className="flex justify-end">
        <button type="button" className="quiet-button" onClick={onClose}>
          Close
        </button>
      </div>
    </Modal>
  );
}
