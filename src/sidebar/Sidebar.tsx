// Stand-in: takes exactly the props the root passes and draws an empty panel of the right size,
// so the layout can be wired and tested before the view exists.
import logo from '../assets/vexo-daily-icon.png';
import type { FileEntry, NoteFile } from '../records/types';
import type { AppView, Position } from '../ui/view-types';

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
