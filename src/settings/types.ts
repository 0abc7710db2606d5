import type { BackupConflicts, BackupFile } from '../backup/backup';
import type { DailyConfig, WorkspaceData, WorkspaceStatus } from '../records/types';
import type { OperationResult, PersistenceRequestResult, StorageHealth, WorkspaceStore } from '../store/types';
import type { NotePage, Skin } from '../styles/skins';

/** What the application root hands the dialog: store values and operations, and its own preferences. */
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

/** Sets the dialog's message line; `error` picks the red style. */
export type ShowMessage = (text: string, error?: boolean) => void;

/** A merge that waits for the user to pick one rule for all of its conflicts. */
export interface PendingBackupMerge {
  backup: BackupFile;
  conflicts: BackupConflicts;
}
