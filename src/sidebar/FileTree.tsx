import { useEffect, useMemo, useRef, type KeyboardEvent, type MouseEvent } from 'react';
import { ChevronDown, ChevronRight, FileText, Folder } from 'lucide-react';
import type { FileEntry } from '../records/types';
import { samePath } from '../paths/workspace-paths';
import { joinClassNames } from '../ui/classNames';
import { buildShownFileTree, flattenTree, folderAncestors, pruneAgainst, treeCacheKey, treeFolderPaths, type TreeEntry, type TreeRow } from './tree';
import { sidebarRowHeight, useRowWindow } from './windowing';
import type { Position } from '../ui/view-types';

export interface FileTreeProps {
  files: FileEntry[];
  directories: string[];
  native: boolean;
  activePath: string | null;
  expandedPaths: string[];
  onExpandedPathsChange: (paths: string[]) => void;
  onOpenFile: (path: string) => void;
  onContextFile: (path: string, position: Position) => void;
  onContextFolder?: (path: string, position: Position) => void;
}

interface BuiltTree {
  key: string;
  tree: TreeEntry[];
  folderPaths: Set<string>;
}

/** Rebuilds the tree only when a folder or file path changed, not on every fresh listing. */
function useBuiltTree(files: FileEntry[], directories: string[]): BuiltTree {
  const cache = useRef<BuiltTree | null>(null);
  return useMemo(() => {
    const key = treeCacheKey(files, directories);
    if (cache.current?.key !== key) {
      const tree = buildShownFileTree(files, directories);
      cache.current = { key, tree, folderPaths: treeFolderPaths(tree) };
    }
    return cache.current;
  }, [files, directories]);
}

function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((value, index) => value === b[index]);
}

export function FileTree({
  files,
  directories,
  native,
  activePath,
  expandedPaths,
  onExpandedPathsChange,
  onOpenFile,
  onContextFile,
  onContextFolder,
}: FileTreeProps) {
  const { tree, folderPaths } = useBuiltTree(files, directories);
  const listed = files.length > 0 || directories.length > 0;

  // The upkeep runs when the active note or the tree changes, never on a toggle: a folder the
  // user just closed above the open note must stay closed. It reads the expansion through a
  // ref for that reason. Before the Workspace's lists arrive there is nothing to prune against.
  const latest = useRef({ expandedPaths, onExpandedPathsChange });
  latest.current = { expandedPaths, onExpandedPathsChange };
  useEffect(() => {
    if (!listed) return;
    const current = latest.current.expandedPaths;
    const wanted = pruneAgainst(current, folderPaths);
    if (activePath) {
      for (const ancestor of folderAncestors(activePath)) {
        if (folderPaths.has(ancestor) && !wanted.includes(ancestor)) wanted.push(ancestor);
      }
    }
    if (!sameList(wanted, current)) latest.current.onExpandedPathsChange(wanted);
  }, [activePath, tree, folderPaths, listed]);

  if (!native) {
    return <p className="px-3 py-2 text-xs text-slate-500 dark:text-slate-400">Workspace files appear here in the desktop app.</p>;
  }
  if (tree.length === 0) {
    return <p className="px-3 py-2 text-xs text-slate-500 dark:text-slate-400">No note folders yet.</p>;
  }

  const toggle = (path: string) => {
    const current = latest.current.expandedPaths;
    onExpandedPathsChange(current.includes(path) ? current.filter((entry) => entry !== path) : [...current, path]);
  };

  return (
    <TreeRows
      tree={tree}
      expandedPaths={expandedPaths}
      activePath={activePath}
      onToggle={toggle}
      onOpenFile={onOpenFile}
      onContextFile={onContextFile}
      onContextFolder={onContextFolder}
    />
  );
}

export interface TreeRowsProps {
  tree: TreeEntry[];
  expandedPaths: string[];
  activePath: string | null;
  onToggle: (path: string) => void;
  onOpenFile: (path: string) => void;
  onContextFile: (path: string, position: Position) => void;
  onContextFolder?: (path: string, position: Position) => void;
}

/** A built tree as one flat, windowed list of tree items. */
export function TreeRows({ tree, expandedPaths, activePath, onToggle, onOpenFile, onContextFile, onContextFolder }: TreeRowsProps) {
  const expanded = useMemo(() => new Set(expandedPaths), [expandedPaths]);
  const rows = useMemo(() => flattenTree(tree, expanded), [tree, expanded]);
  const view = useRowWindow(rows.length);
  return (
    <div ref={view.scrollRef} onScroll={view.onScroll} className="min-h-0 flex-1 overflow-y-auto px-1.5 pb-2">
      <div role="tree" aria-label="Workspace files" className="relative" style={{ height: view.totalHeight }}>
        {rows.slice(view.start, view.end).map((row, offset) => (
          <TreeNode
            key={row.kind === 'empty' ? `\u0000${row.folderPath}` : row.entry.path}
            row={row}
            top={(view.start + offset) * sidebarRowHeight}
            activePath={activePath}
            onToggle={onToggle}
            onOpenFile={onOpenFile}
            onContextFile={onContextFile}
            onContextFolder={onContextFolder}
          />
        ))}
      </div>
    </div>
  );
}

export interface TreeNodeProps {
  row: TreeRow;
  /** Offset of the row inside the tree, in px. */
  top: number;
  activePath: string | null;
  onToggle: (path: string) => void;
  onOpenFile: (path: string) => void;
  onContextFile: (path: string, position: Position) => void;
  onContextFolder?: (path: string, position: Position) => void;
}

const rowClass =
  'absolute inset-x-0 flex items-center gap-1.5 rounded-md pr-2 text-left text-[13px] outline-none focus-visible:ring-2 focus-visible:ring-blue-400';

export function TreeNode({ row, top, activePath, onToggle, onOpenFile, onContextFile, onContextFolder }: TreeNodeProps) {
  const style = { top, height: sidebarRowHeight };
  if (row.kind === 'empty') {
    return (
      <div
        role="none"
        style={{ ...style, paddingLeft: 26 + 14 * row.depth }}
        className="absolute inset-x-0 flex items-center text-xs italic text-slate-400 dark:text-slate-500"
      >
        No notes
      </div>
    );
  }
  const { entry, depth } = row;
  const aria = { 'aria-level': depth + 1, 'aria-setsize': row.setSize, 'aria-posinset': row.position };

  if (entry.type === 'file') {
    const selected = activePath !== null && samePath(activePath, entry.path);
    return (
      <button
        type="button"
        role="treeitem"
        {...aria}
        aria-selected={selected}
        title={entry.path}
        style={{ ...style, paddingLeft: 8 + 14 * depth }}
        className={joinClassNames(
          rowClass,
          selected
            ? 'bg-blue-50 font-medium text-blue-700 dark:bg-blue-950/60 dark:text-blue-300'
            : 'text-slate-600 hover:bg-slate-100 hover:text-slate-900 dark:text-slate-300 dark:hover:bg-slate-800 dark:hover:text-white',
        )}
        onClick={() => onOpenFile(entry.path)}
        onContextMenu={(event: MouseEvent) => {
          event.preventDefault();
          onContextFile(entry.path, { x: event.clientX, y: event.clientY });
        }}
      >
        <FileText size={14} aria-hidden="true" className="shrink-0 text-slate-400" />
        <span className="truncate">{entry.name}</span>
      </button>
    );
  }

  const Chevron = row.expanded ? ChevronDown : ChevronRight;
  return (
    <button
      type="button"
      role="treeitem"
      {...aria}
      aria-expanded={row.expanded}
      aria-haspopup={onContextFolder ? 'menu' : undefined}
      title={entry.path}
      style={{ ...style, paddingLeft: 4 + 14 * depth }}
      className={joinClassNames(
        rowClass,
        'font-medium text-slate-700 hover:bg-slate-100 hover:text-slate-900 dark:text-slate-200 dark:hover:bg-slate-800 dark:hover:text-white',
      )}
      onClick={() => onToggle(entry.path)}
      onContextMenu={
        onContextFolder
          ? (event: MouseEvent) => {
              event.preventDefault();
              onContextFolder(entry.path, { x: event.clientX, y: event.clientY });
            }
          : undefined
      }
      onKeyDown={
        onContextFolder
          ? (event: KeyboardEvent<HTMLButtonElement>) => {
              if (event.key !== 'ContextMenu' && !(event.shiftKey && event.key === 'F10')) return;
              event.preventDefault();
              const rect = event.currentTarget.getBoundingClientRect();
              onContextFolder(entry.path, { x: rect.left + 24, y: rect.bottom });
            }
          : undefined
      }
    >
      <Chevron size={14} aria-hidden="true" className="shrink-0 text-slate-400" />
      <Folder size={14} aria-hidden="true" className="shrink-0 text-slate-400" />
      <span className="truncate">{entry.name}</span>
    </button>
  );
}
