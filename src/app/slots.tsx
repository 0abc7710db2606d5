// Stand-ins for the views that the root lays out: each takes exactly the props the root passes
// and draws an empty panel of the right size, so the layout, panels and requests can be wired
// and tested before the views exist. A view replaces its stand-in by taking over its props type.
import type { ReactNode } from 'react';
import logo from '../assets/vexo-daily-icon.png';
import type { DailyConfig, FileEntry, NoteFile, WorkspaceData, WorkspaceStatus } from '../records/types';
import type { WorkspaceStore } from '../store/types';
import type { Skin, NotePage } from '../styles/skins';
import type { OperationResult, PersistenceRequestResult, StorageHealth } from '../store/types';

export type AppView = 'workspace' | 'board';

export interface Position {
  x: number;
  y: number;
}

export interface OpenRequest {
  path: string;
  id: number;
}

export interface CycleTabRequest {
  id: number;
  direction: 'next' | 'previous';
}

export interface SidebarProps {
  view: AppView;
  workspaceName: string;
  workspaceIdentity: string;
  onViewChange: (view: AppView) => void;
  onOpenSettings: () => void;
  onCollapse: () => void;
  files: FileEntry[];
  directories: string[];
  native: boolean;
  activeFilePath: string | null;
  onOpenFile: (path: string) => void;
  onRefreshFiles: () => void;
  onContextFile: (path: string, position: Position) => void;
  onContextFolder: (path: string, position: Position) => void;
  onNewFolder: () => void;
  onInspectFile: (path: string) => Promise<NoteFile>;
}

export interface NotesViewProps {
  store: WorkspaceStore;
  focusMode: boolean;
  onFocusModeChange: (on: boolean) => void;
  openRequest: OpenRequest | null;
  onOpenRequestHandled: (id: number) => void;
  onActivePathChange: (path: string | null) => void;
  newDraftRequest?: number;
  closeTabRequest?: number;
  cycleTabRequest: CycleTabRequest | null;
  onNewDraftHandled: (value: number) => void;
  onCloseTabHandled: (value: number) => void;
  onCycleTabHandled: (id: number) => void;
  calendarVisible: boolean;
  onToggleCalendar: () => void;
  notePage: NotePage;
  sidebarHidden: boolean;
}

export interface BoardViewProps {
  store: WorkspaceStore;
  sidebarHidden: boolean;
}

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

export interface NoteMenuProps {
  path: string;
  position: Position;
  onOpen: (path: string) => void;
  onOpenInNewTab: (path: string) => void;
  onClose: () => void;
}

export interface FolderMenuProps {
  path: string;
  position: Position;
  onNewFolder: (parent: string) => void;
  onMove: (path: string) => void;
  onClose: () => void;
}

export type FolderDialogRequest = { mode: 'create'; parent: string } | { mode: 'move'; path: string };

export interface FolderDialogProps {
  request: FolderDialogRequest;
  directories: string[];
  onCreate: (path: string) => Promise<void>;
  onMove: (from: string, to: string) => Promise<void>;
  onCancel: () => void;
}

export function Sidebar({ workspaceIdentity, workspaceName }: SidebarProps) {
  return (
    <aside
      aria-label="Sidebar"
      data-workspace={workspaceIdentity}
      className="flex h-full w-72 shrink-0 flex-col border-r bg-white dark:bg-slate-900"
    >
      <div className="flex items-center gap-2.5 px-4 py-3.5">
        <img src={logo} alt="" width={28} height={28} className="h-7 w-7 rounded-lg" />
        <span className="truncate text-sm font-semibold text-slate-800 dark:text-slate-100">{workspaceName}</span>
      </div>
    </aside>
  );
}

export function NotesView({ calendarVisible }: NotesViewProps) {
  return (
    <div className="flex h-full min-w-0 flex-1">
      <section aria-label="Notes" className="h-full min-w-0 flex-1" />
      {calendarVisible ? (
        <aside aria-label="Calendar" className="hidden h-full w-72 shrink-0 border-l bg-white dark:bg-slate-900 lg:block" />
      ) : null}
    </div>
  );
}

export function BoardView(_props: BoardViewProps) {
  return <section aria-label="Board" className="h-full min-w-0 flex-1" />;
}

function Modal({ label, children }: { label: string; children?: ReactNode }) {
  return (
    <div className="fixed inset-0 z-40 flex items-center justify-center bg-slate-950/40 p-4">
      <div
        role="dialog"
        aria-modal="true"
        aria-label={label}
        className="w-full max-w-lg animate-fade-in rounded-2xl border bg-white p-6 shadow-2xl dark:bg-slate-900"
      >
        {children}
      </div>
    </div>
  );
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

function Menu({ label, position }: { label: string; position: Position }) {
  return (
    <div
      role="menu"
      aria-label={label}
      style={{ left: position.x, top: position.y }}
      className="fixed z-50 min-w-[200px] rounded-lg border bg-white p-1 shadow-xl dark:bg-slate-900"
    />
  );
}

export function NoteMenu({ position }: NoteMenuProps) {
  return <Menu label="Note" position={position} />;
}

export function FolderMenu({ position }: FolderMenuProps) {
  return <Menu label="Folder" position={position} />;
}

export function FolderDialog({ onCancel }: FolderDialogProps) {
  return (
    <Modal label="Folder">
      <div className="flex justify-end">
        <button type="button" className="quiet-button" onClick={onCancel}>
          Cancel
        </button>
      </div>
    </Modal>
  );
}
