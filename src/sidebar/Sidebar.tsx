import { memo, useCallback, useEffect, useMemo, useState } from 'react';
import { Columns3, FileText, PanelLeftClose, Settings, type LucideIcon } from 'lucide-react';
import type { FileEntry } from '../records/types';
import { joinClassNames } from '../ui/classNames';
import type { AppView, Position } from '../ui/view-types';
import { useValueAfterPaint } from './after-paint';
import { FileTree, type FileTreeProps } from './FileTree';
import { contentMatchFlags, searchQuery, searchResults } from './search';
import { SearchField, SidebarHead } from './SidebarHead';
import { TreeControls } from './TreeControls';
import { useContentSearch } from './useContentSearch';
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
  /**
   * The notes whose text holds the query; null when a newer search took its place. Null in place
   * of the function where the notes' text cannot be searched: only their paths are then matched.
   */
  onSearchNotes: ((query: string) => Promise<string[] | null>) | null;
}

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
  const contentMatches = useContentSearch(query, files, onSearchNotes);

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
      <SidebarHead workspaceName={workspaceName} onViewChange={onViewChange} onCollapse={onCollapse} />

      <nav className="flex flex-col gap-0.5 px-2 sm:px-3">
        <NavButton active={view === 'board'} label="Board" icon={Columns3} onClick={() => onViewChange('board')} />
        <NavButton active={view === 'workspace'} label="Notes" icon={FileText} onClick={() => onViewChange('workspace')} />
      </nav>

      <section className="mt-3 hidden min-h-0 flex-1 flex-col sm:flex">
        <div className="px-3">
          <SearchField text={searchText} onChange={setSearchText} />
        </div>

        <TreeControls
          expanded={treeState.rootExpanded}
          native={native}
          onToggle={() => setTreeState((current) => ({ ...current, rootExpanded: !current.rootExpanded }))}
          onNewFolder={onNewFolder}
          onRefreshFiles={onRefreshFiles}
        />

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

interface TreeSectionProps extends FileTreeProps {
  hidden: boolean;
  rootExpanded: boolean;
}

// Memoized, as the results are: a key typed into the search field renders the field and the
// results, not the tree behind them.
const TreeSection = memo(function TreeSection({ hidden, rootExpanded, ...tree }: TreeSectionProps) {
  return (
    <div hidden={hidden} className={hidden ? undefined : 'flex min-h-0 flex-1 flex-col'}>
      {rootExpanded ? (
        <FileTree {...tree} />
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
