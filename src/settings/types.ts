import type { BackupConflicts, BackupFile } from '../backup/backup';
import type { OperationResult, WorkspaceStore } from '../store/types';
import type { NotePage, Skin } from '../styles/skins';

/** The store members the dialog reads and calls. */
export type SettingsStore = Pick<
  WorkspaceStore,
  | 'data'
  | 'storageHealth'
  | 'lastBackupAt'
  | 'native'
  | 'workspaceStatus'
  | 'dailyConfig'
  | 'directories'
  | 'setWorkspaceName'
  | 'restoreData'
  | 'markBackupCreated'
  | 'requestPersistentStorage'
  | 'chooseWorkspace'
  | 'inspectWorkspace'
  | 'activateWorkspace'
  | 'returnToDefaultWorkspace'
  | 'openWorkspaceFolder'
  | 'previewMigration'
  | 'migrateData'
  | 'importExistingBrowserData'
  | 'collectBackup'
  | 'previewBackupFiles'
  | 'importBackupFiles'
  | 'backupRestore'
  | 'setDailyConfig'
  | 'downloadFile'
  | 'closeWaitsForTransfer'
>;

/** The skin and the note page are the root's own preferences, kept beside the store. */
export interface SettingsDialogProps {
  store: SettingsStore;
  skin: Skin;
  notePage: NotePage;
  onClose: () => void;
  onSetSkin: (skin: Skin) => Promise<OperationResult>;
  onSetNotePage: (notePage: NotePage) => void;
}

/** Sets the dialog's message line; `error` picks the red style. */
export type ShowMessage = (text: string, error?: boolean) => void;

/** A merge that waits for the user to pick one rule for all of its conflicts. */
export interface PendingBackupMerge {
  backup: BackupFile;
  conflicts: BackupConflicts;
}
