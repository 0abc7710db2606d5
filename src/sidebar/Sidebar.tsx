import { memo, useCallback, useEffect, useMemo, useState } from 'react';
import {
  ChevronDown,
  ChevronRight,
  Columns3,
  FileText,
  FolderPlus,
  PanelLeftClose,
  RefreshCw,
  Search,
  Settings,
  type LucideIcon,
} from 'lucide-react';
import logoUrl from '../assets/vexo-daily-icon.png';
import type { FileEntry } from '../records/types';
import { joinClassNames } from '../ui/classNames';
import type { AppView, Position } from '../ui/view-types';
import { useValueAfterPaint } from './after-paint';
import { FileTree } from './FileTree';
import { contentMatchFlags, contentSearchDelayMs, searchQuery, searchResults } from './search';
import { loadTreeState, storeTreeState, treeStateKey } from './tree';
import { sidebarRowHeight, useRowWindow } from './windowing';
import { ClippedPath } from '../ui/PathText';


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
  /** The notes whose text holds the query; null when a newer search took its place. */
  onSearchNotes: (query: string) => Promise<string[] | null>;
}

const noMatches: readonly string[] = [];

export function Sidebar({
  view,
  workspaceName,
  workspaceIdentity,
  onViewChange,
  onOpenSettings,
  onCollapse,
  files,
  directories,
  native,
  activeFilePath,
  onOpenFile,
  onRefreshFiles,
  onContextFile,
  onContextFolder,
  onNewFolder,
  onSearchNotes,
}: SidebarProps) {
  // The root rebuilds the sidebar for another Workspace, so the key and the loaded state are
  // fixed for this instance's life.
  const [storageKey] = useState(() => treeStateKey(workspaceIdentity));
  const [treeState, setTreeState] = useState(() => loadTreeState(storageKey));
  useEffect(() => storeTreeState(storageKey, treeState), [storageKey, treeState]);

  const [searchText, setSearchText] = useState('');
  const query = searchQuery(searchText);
  const [contentMatches, setContentMatches] = useState<readonly string[]>(noMatches);

  useEffect(() => {
    if (query === '' || !native) {
      setContentMatches(noMatches);
      return undefined;
    }
    // The notes are searched where they lie, in one call; a newer query or list supersedes
    // this run, and until a run completes the previous matches stay.
    let cancelled = false;
    const timer = window.setTimeout(() => {
      onSearchNotes(query).then(
        (paths) => {
          if (!cancelled && paths) setContentMatches(paths);
        },
        // A search that could not run at all found nothing.
        () => {
          if (!cancelled) setContentMatches(noMatches);
        },
      );
    }, contentSearchDelayMs);
    return () => {
      cancelled = true;
      window.clearTimeout(timer);
    };
  }, [query, files, native, onSearchNotes]);

  // The field shows each key at once; the results of a query follow once it is painted.
  const shownQuery = useValueAfterPaint(query);
  const contentFlags = useMemo(() => contentMatchFlags(files, contentMatches), [files, contentMatches]);
  const results = useMemo(() => searchResults(files, shownQuery, contentFlags), [files, shownQuery, contentFlags]);
  const searching = shownQuery !== '';
  const changeExpandedPaths = useCallback(
    (expandedPaths: string[]) => setTreeState((current) => ({ ...current, expandedPaths })),
    [],
  );

  return (
    <aside
      aria-label="Sidebar"
      className="flex h-full w-16 shrink-0 flex-col border-r bg-white dark:bg-slate-900 sm:w-64"
    >
      <div className="flex items-center gap-1 px-2 pb-2 pt-3 sm:px-3">
        <button
          type="button"
          title="Open document Workspace"
          className="flex min-w-0 flex-1 items-center gap-2.5 rounded-lg p-1 text-left transition-colors hover:bg-slate-100 dark:hover:bg-slate-800"
          onClick={() => onViewChange('workspace')}
        >
          <img src={logoUrl} alt="Harrowmere" width={32} height={32} className="h-8 w-8 shrink-0 rounded-lg" />
          <span className="hidden min-w-0 flex-col sm:flex">
            <span className="text-sm font-semibold text-slate-800 dark:text-slate-100">Harrowmere</span>
            <span className="truncate text-xs text-slate-500 dark:text-slate-400">{workspaceName}</span>
          </span>
        </button>
        <button
          type="button"
          className="icon-button hidden shrink-0 sm:inline-flex"
          title="Hide sidebar (Cmd/Ctrl+\)"
          aria-label="Hide sidebar"
          onClick={onCollapse}
        >
          <PanelLeftClose size={17} aria-hidden="true" />
        </button>
      </div>

      <nav className="flex flex-col gap-0.5 px-2 sm:px-3">
        <NavButton active={view === 'board'} label="Board" icon={Columns3} onClick={() => onViewChange('board')} />
        <NavButton active={view === 'workspace'} label="Notes" icon={FileText} onClick={() => onViewChange('workspace')} />
      </nav>

      <section className="mt-3 hidden min-h-0 flex-1 flex-col sm:flex">
        <div className="px-3">
          <label className="flex items-center gap-2 rounded-lg border bg-slate-50 px-2.5 py-1.5 text-slate-400 focus-within:border-blue-400 dark:bg-slate-950 dark:focus-within:border-blue-600">
            <Search size={14} aria-hidden="true" className="shrink-0" />
            <input
              type="search"
              value={searchText}
              placeholder="Search Workspace"
              aria-label="Search Workspace"
              spellCheck={false}
              className="min-w-0 flex-1 bg-transparent text-[13px] text-slate-800 outline-none placeholder:text-slate-400 dark:text-slate-100"
              onChange={(event) => setSearchText(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === 'Escape') {
                  event.preventDefault();
                  setSearchText('');
                }
              }}
            />
          </label>
        </div>

        <div className="mt-2 flex items-center gap-0.5 px-3">
          <button
            type="button"
            aria-expanded={treeState.rootExpanded}
            aria-controls="workspace-tree-region"
            title={treeState.rootExpanded ? 'Collapse Workspace files' : 'Expand Workspace files'}
            className="flex min-w-0 flex-1 items-center gap-1 rounded-md py-1 text-[11px] font-semibold uppercase tracking-wide text-slate-500 hover:text-slate-800 dark:text-slate-400 dark:hover:text-slate-100"
            onClick={() => setTreeState((current) => ({ ...current, rootExpanded: !current.rootExpanded }))}
          >
            {treeState.rootExpanded ? <ChevronDown size={13} aria-hidden="true" /> : <ChevronRight size={13} aria-hidden="true" />}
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

        <div id="workspace-tree-region" className="mt-1 flex min-h-0 flex-1 flex-col">
          {searching &&
            (results.length === 0 ? (
              <p className="px-3 py-2 text-xs text-slate-500 dark:text-slate-400">No matching notes</p>
            ) : (
              <SearchResults results={results} onOpenFile={onOpenFile} onContextFile={onContextFile} />
            ))}
          {/* Kept while a search covers it: building a large tree again when the search is
              emptied took seconds. */}
          <TreeSection
            hidden={searching}
            rootExpanded={treeState.rootExpanded}
            files={files}
            directories={directories}
            native={native}
            activePath={activeFilePath}
            expandedPaths={treeState.expandedPaths}
            onExpandedPathsChange={changeExpandedPaths}
            onOpenFile={onOpenFile}
            onContextFile={onContextFile}
            onContextFolder={onContextFolder}
          />
        </div>
      </section>

      <div className="mt-auto flex flex-col gap-0.5 border-t px-2 py-2 sm:px-3">
        <button
          type="button"
          className="icon-button w-full sm:hidden"
          title="Hide sidebar"
          aria-label="Hide sidebar"
          onClick={onCollapse}
        >
          <PanelLeftClose size={17} aria-hidden="true" />
        </button>
        <NavButton active={false} label="Settings" icon={Settings} onClick={onOpenSettings} />
      </div>
    </aside>
  );
}

interface TreeSectionProps {
  hidden: boolean;
  rootExpanded: boolean;
  files: FileEntry[];
  directories: string[];
  native: boolean;
  activePath: string | null;
  expandedPaths: string[];
  onExpandedPathsChange: (paths: string[]) => void;
  onOpenFile: (path: string) => void;
  onContextFile: (path: string, position: Position) => void;
  onContextFolder: (path: string, position: Position) => void;
}

// Memoized, as the results are: a key typed into the search field renders the field and the
// results, not the tree behind them.
const TreeSection = memo(function TreeSection({ hidden, rootExpanded, activePath, ...tree }: TreeSectionProps) {
  return (
    <div hidden={hidden} className={hidden ? undefined : 'flex min-h-0 flex-1 flex-col'}>
      {rootExpanded ? (
        <FileTree {...tree} activePath={activePath} />
      ) : (
        <p className="px-3 py-2 text-xs text-slate-500 dark:text-slate-400">Workspace files collapsed</p>
      )}
    </div>
  );
});

const SearchResults = memo(function SearchResults({
  results,
  onOpenFile,
  onContextFile,
}: {
  results: FileEntry[];
  onOpenFile: (path: string) => void;
  onContextFile: (path: string, position: Position) => void;
}) {
  const view = useRowWindow(results.length);
  return (
    <div ref={view.scrollRef} onScroll={view.onScroll} className="min-h-0 flex-1 overflow-y-auto px-1.5 pb-2">
      <div role="list" aria-label="Workspace search results" className="relative" style={{ height: view.totalHeight }}>
        {results.slice(view.start, view.end).map((file, offset) => (
          <div
            key={file.relativePath}
            role="listitem"
            aria-setsize={results.length}
            aria-posinset={view.start + offset + 1}
            className="absolute inset-x-0"
            style={{ top: (view.start + offset) * sidebarRowHeight, height: sidebarRowHeight }}
          >
            <button
              type="button"
              title={file.relativePath}
              // The path is shown in two pieces; its name is still the whole path.
              aria-label={file.relativePath}
              className="flex h-full w-full items-center gap-1.5 rounded-md px-2 text-left text-[13px] text-slate-600 outline-none hover:bg-slate-100 hover:text-slate-900 focus-visible:ring-2 focus-visible:ring-blue-400 dark:text-slate-300 dark:hover:bg-slate-800 dark:hover:text-white"
              onClick={() => onOpenFile(file.relativePath)}
              onContextMenu={(event) => {
                event.preventDefault();
                onContextFile(file.relativePath, { x: event.clientX, y: event.clientY });
              }}
            >
              <FileText size={14} aria-hidden="true" className="shrink-0 text-slate-400" />
              <ClippedPath path={file.relativePath} />
            </button>
          </div>
        ))}
      </div>
    </div>
  );
});

export interface NavButtonProps {
  active: boolean;
  label: string;
  icon: LucideIcon;
  onClick: () => void;
}

export function NavButton({ active, label, icon: Icon, onClick }: NavButtonProps) {
  return (
    <button
      type="button"
      title={label}
      aria-current={active ? 'page' : undefined}
      className={joinClassNames(
        'flex items-center justify-center gap-2.5 rounded-lg px-2.5 py-2 text-sm font-medium transition-colors sm:justify-start',
        active
          ? 'bg-blue-50 text-blue-700 dark:bg-blue-950/60 dark:text-blue-300'
          : 'text-slate-500 hover:bg-slate-100 hover:text-slate-900 dark:text-slate-400 dark:hover:bg-slate-800 dark:hover:text-white',
      )}
      onClick={onClick}
    >
      <Icon size={17} aria-hidden="true" className="shrink-0" />
      <span className="hidden sm:inline">{label}</span>
    </button>
  );
}
