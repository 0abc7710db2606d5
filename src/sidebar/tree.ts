import type { FileEntry } from '../records/types';

export interface TreeEntry {
  type: 'folder' | 'file';
  name: string;
  path: string;
  children: TreeEntry[];
}

export interface TreeState {
  rootExpanded: boolean;
  expandedPaths: string[];
}

export const topFolderOrder = ['Daily', 'Notes', 'Areas', 'Templates'] as const;
const topFolderRank = new Map<string, number>(topFolderOrder.map((name, index) => [name.toLowerCase(), index]));

export const defaultTreeState: TreeState = Object.freeze({ rootExpanded: true, expandedPaths: [] as string[] }) as TreeState;

const noteExtension = /\.(md|markdown|txt)$/i;

// One collator for every comparison: building one per call costs more than the sort itself.
const nameCollator = new Intl.Collator(undefined, { sensitivity: 'base', numeric: true });

export function compareTreeNames(a: string, b: string): number {
  return nameCollator.compare(a, b);
}

export function treeStateKey(workspaceIdentity: string): string {
  const text = workspaceIdentity.toLocaleLowerCase();
  let hash = 2166136261;
  // A code point above U+FFFF enters only through its high surrogate, so keys stored by
  // earlier versions keep working.
  for (const character of text) {
    hash ^= character.charCodeAt(0);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return `vexo-daily:workspace-tree:${hash.toString(36)}`;
}

export function normalizeTreePath(path: string): string {
  return path
    .replace(/\\/g, '/')
    .split('/')
    .filter((segment) => segment !== '')
    .join('/');
}

/** The segments of a path, or null when it has none or any of them is hidden or a dot entry. */
export function treePathSegments(path: string): string[] | null {
  const segments = path
    .replace(/\\/g, '/')
    .split('/')
    .filter((segment) => segment !== '');
  if (segments.length === 0 || segments.some((segment) => segment.startsWith('.'))) return null;
  return segments;
}

export function folderAncestors(path: string): string[] {
  const segments = normalizeTreePath(path).split('/');
  const ancestors: string[] = [];
  for (let index = 1; index < segments.length; index += 1) ancestors.push(segments.slice(0, index).join('/'));
  return ancestors;
}

export function parseTreeState(text: string | null | undefined): TreeState {
  if (text === null || text === undefined) return defaultTreeState;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return defaultTreeState;
  }
  if (typeof parsed !== 'object' || parsed === null) return defaultTreeState;
  const { rootExpanded, expandedPaths } = parsed as Record<string, unknown>;
  if (typeof rootExpanded !== 'boolean' || !Array.isArray(expandedPaths)) return defaultTreeState;
  const seen = new Set<string>();
  const paths: string[] = [];
  for (const entry of expandedPaths) {
    if (typeof entry !== 'string') continue;
    const path = normalizeTreePath(entry);
    if (path === '' || seen.has(path)) continue;
    seen.add(path);
    paths.push(path);
  }
  return { rootExpanded, expandedPaths: paths };
}

export function loadTreeState(key: string): TreeState {
  try {
    return parseTreeState(window.localStorage.getItem(key));
  } catch {
    return defaultTreeState;
  }
}

export function storeTreeState(key: string, state: TreeState): void {
  try {
    window.localStorage.setItem(key, JSON.stringify({ rootExpanded: state.rootExpanded, expandedPaths: state.expandedPaths }));
  } catch {
    // A full or denied storage only costs the remembered expansion.
  }
}

function sortRank(entry: TreeEntry): number {
  const folderRank = entry.type === 'folder' ? 0 : 10;
  return folderRank + (topFolderRank.get(entry.name.toLowerCase()) ?? topFolderOrder.length);
}

function sortChildren(list: TreeEntry[]): void {
  if (list.length > 1) {
    // Ranks are worked out once per entry, not once per comparison.
    const ranks = new Map<TreeEntry, number>();
    for (const entry of list) ranks.set(entry, sortRank(entry));
    list.sort((a, b) => ranks.get(a)! - ranks.get(b)! || nameCollator.compare(a.name, b.name));
  }
  for (const entry of list) if (entry.children.length > 0) sortChildren(entry.children);
}

export function buildFileTree(files: readonly FileEntry[], directories: readonly string[]): TreeEntry[] {
  const top: TreeEntry[] = [];
  // A Map, not an object: a folder named like an object member is an ordinary folder.
  const folders = new Map<string, TreeEntry>();

  const makeFolders = (segments: string[]): TreeEntry[] => {
    let siblings = top;
    let key = '';
    let path = '';
    for (const segment of segments) {
      key = key === '' ? segment.toLowerCase() : `${key}/${segment.toLowerCase()}`;
      path = path === '' ? segment : `${path}/${segment}`;
      let folder = folders.get(key);
      if (!folder) {
        folder = { type: 'folder', name: segment, path, children: [] };
        folders.set(key, folder);
        siblings.push(folder);
      }
      siblings = folder.children;
    }
    return siblings;
  };

  for (const directory of directories) {
    const segments = treePathSegments(directory);
    if (segments) makeFolders(segments);
  }
  for (const file of files) {
    if (!noteExtension.test(file.relativePath)) continue;
    const segments = treePathSegments(file.relativePath);
    if (!segments) continue;
    const parent = makeFolders(segments.slice(0, -1));
    parent.push({ type: 'file', name: segments[segments.length - 1], path: segments.join('/'), children: [] });
  }
  sortChildren(top);
  return top;
}

export function treeFolderPaths(tree: readonly TreeEntry[]): Set<string> {
  const paths = new Set<string>();
  const walk = (list: readonly TreeEntry[]) => {
    for (const entry of list) {
      if (entry.type !== 'folder') continue;
      paths.add(entry.path);
      walk(entry.children);
    }
  };
  walk(tree);
  return paths;
}

export function pruneExpandedPaths(expandedPaths: readonly string[], tree: readonly TreeEntry[]): string[] {
  return pruneAgainst(expandedPaths, treeFolderPaths(tree));
}

export function pruneAgainst(expandedPaths: readonly string[], folderPaths: ReadonlySet<string>): string[] {
  const seen = new Set<string>();
  const kept: string[] = [];
  for (const entry of expandedPaths) {
    const path = normalizeTreePath(entry);
    if (seen.has(path) || !folderPaths.has(path)) continue;
    seen.add(path);
    kept.push(path);
  }
  return kept;
}

/**
 * The cache key of a built tree: the tree changes only when one of these paths does. The
 * folder count leads, because a folder may be named "|" and a plain separator could then make
 * two different listings look alike; no path holds U+0000.
 */
export function treeCacheKey(files: readonly FileEntry[], directories: readonly string[]): string {
  return `${directories.length}|${directories.join('\u0000')}\u0000${files.map((file) => file.relativePath).join('\u0000')}`;
}

/** One row of the flat tree that the sidebar windows. */
export type TreeRow =
  | {
      kind: 'entry';
      entry: TreeEntry;
      depth: number;
      setSize: number;
      position: number;
      expanded: boolean;
    }
  | { kind: 'empty'; folderPath: string; depth: number };

/** The rows a reader sees, in order: every entry whose folders above it are all expanded. */
export function flattenTree(tree: readonly TreeEntry[], expanded: ReadonlySet<string>): TreeRow[] {
  const rows: TreeRow[] = [];
  const walk = (list: readonly TreeEntry[], depth: number) => {
    list.forEach((entry, index) => {
      const open = entry.type === 'folder' && expanded.has(entry.path);
      rows.push({ kind: 'entry', entry, depth, setSize: list.length, position: index + 1, expanded: open });
      if (!open) return;
      if (entry.children.length === 0) rows.push({ kind: 'empty', folderPath: entry.path, depth });
      else walk(entry.children, depth + 1);
    });
  };
  walk(tree, 0);
  return rows;
}
