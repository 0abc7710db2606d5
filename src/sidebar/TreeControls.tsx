import { ChevronDown, ChevronRight, FolderPlus, RefreshCw } from 'lucide-react';

/** The Workspace tree's heading, which folds the tree, and its new-folder and refresh buttons. */
export function TreeControls({
  expanded,
  native,
  onToggle,
  onNewFolder,
  onRefreshFiles,
}: {
  expanded: boolean;
  native: boolean;
  onToggle: () => void;
  onNewFolder: () => void;
  onRefreshFiles: () => void;
}) {
  return (
    <div className="mt-2 flex items-center gap-0.5 px-3">
      <button
        type="button"
        aria-expanded={expanded}
        aria-controls="workspace-tree-region"
        title={expanded ? 'Collapse Workspace files' : 'Expand Workspace files'}
        className="flex min-w-0 flex-1 items-center gap-1 rounded-md py-1 text-[11px] font-semibold uppercase tracking-wide text-slate-500 hover:text-slate-800 dark:text-slate-400 dark:hover:text-slate-100"
        onClick={onToggle}
      >
        {expanded ? <ChevronDown size={13} aria-hidden="true" /> : <ChevronRight size={13} aria-hidden="true" />}
        Workspace
      </button>
      <button
        type="button"
        className="icon-button h-7 w-7 disabled:cursor-not-allowed disabled:opacity-40"
        title="New folder"
        aria-label="New folder"
        disabled={!native}
        onClick={onNewFolder}
      >
        <FolderPlus size={15} aria-hidden="true" />
      </button>
      <button
        type="button"
        className="icon-button h-7 w-7 disabled:cursor-not-allowed disabled:opacity-40"
        title="Refresh Workspace tree"
        aria-label="Refresh Workspace tree"
        disabled={!native}
        onClick={onRefreshFiles}
      >
        <RefreshCw size={14} aria-hidden="true" />
      </button>
    </div>
  );
}
