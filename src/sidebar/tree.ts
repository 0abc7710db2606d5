import type { FileEntry } from '../records/types';
import { readStoredValue, writeStoredValue } from '../ui/storage';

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
  return parseTreeState(readStoredValue(key));
}

export function storeTreeState(key: string, state: TreeState): void {
  writeStoredValue(key, JSON.stringify({ rootExpanded: state.rootExpanded, expandedPaths: state.expandedPaths }));
}

function folderRank(folder: TreeEntry): number {
  return topFolderRank.get(folder.name.toLowerCase()) ?? topFolderOrder.length;
}

function byName(a: TreeEntry, b: TreeEntry): number {
  return nameCollator.compare(a.name, b.name);
}

// Folders come first, and only folders can carry one of the leading names (a note's name has
// its extension), so files sort by name alone; both sorts are stable.
function sortChildren(list: TreeEntry[]): void {
  sortOneList(list);
  for (const entry of list) if (entry.type === 'folder' && entry.children.length > 0) sortChildren(entry.children);
}

// Of a tree built by `buildShownFileTree`: the lists still to be sorted, and the notes (by
// path) still to be added to a list, both done when the list is first shown.
const unsortedLists = new WeakSet<TreeEntry[]>();
const pendingNotes = new WeakMap<TreeEntry[], string[]>();

/** A folder's children, whole and in order; a tree built by `buildShownFileTree` completes a list when first asked for it. */
export function sortedChildren(folder: TreeEntry): TreeEntry[] {
  const list = folder.children;
  const pending = pendingNotes.get(list);
  if (pending) {
    pendingNotes.delete(list);
    for (const path of pending) list.push({ type: 'file', name: path.slice(path.lastIndexOf('/') + 1), path, children: [] });
  }
  if (unsortedLists.delete(list)) sortOneList(list);
  return list;
}

function sortOneList(list: TreeEntry[]): void {
  const folders: TreeEntry[] = [];
  const files: TreeEntry[] = [];
  for (const entry of list) (entry.type === 'folder' ? folders : files).push(entry);
  if (folders.length > 1) {
    const ranks = new Map<TreeEntry, number>();
    for (const folder of folders) ranks.set(folder, folderRank(folder));
    folders.sort((a, b) => ranks.get(a)! - ranks.get(b)! || nameCollator.compare(a.name, b.name));
  }
  if (files.length > 1) files.sort(byName);
  list.length = 0;
  for (const folder of folders) list.push(folder);
  for (const file of files) list.push(file);
}

/**
 * True for a path already in the form the tree keeps: no "\\", no empty or hidden segment. One
 * pass over its characters: it runs for every listed note, and a search of the path for each
 * form apart took a fifth of building the tree at 100,000 notes.
 */
function isPlainPath(path: string): boolean {
  const length = path.length;
  if (length === 0 || path.charCodeAt(0) === slashCode || path.charCodeAt(0) === dotCode || path.charCodeAt(length - 1) === slashCode) return false;
  for (let i = 0; i < length; i += 1) {
    const code = path.charCodeAt(i);
    if (code === backslashCode) return false;
    if (code === slashCode) {
      const next = path.charCodeAt(i + 1);
      if (next === slashCode || next === dotCode) return false;
    }
  }
  return true;
}

const slashCode = 0x2f;
const backslashCode = 0x5c;
const dotCode = 0x2e;

export function buildFileTree(files: readonly FileEntry[], directories: readonly string[]): TreeEntry[] {
  const top = gatherFileTree(files, directories, false);
  sortChildren(top);
  return top;
}

/**
 * The tree as `buildFileTree` gives it, but a folder's notes are made into entries and put in
 * order only when `sortedChildren` first asks for them: a refresh while tens of thousands of
 * notes arrive in a closed folder then costs no entry and no sort of them.
 */
export function buildShownFileTree(files: readonly FileEntry[], directories: readonly string[]): TreeEntry[] {
  const top = gatherFileTree(files, directories, true);
  sortOneList(top);
  const mark = (list: readonly TreeEntry[]) => {
    for (const entry of list) {
      if (entry.type !== 'folder') continue;
      unsortedLists.add(entry.children);
      mark(entry.children);
    }
  };
  mark(top);
  return top;
}

function gatherFileTree(files: readonly FileEntry[], directories: readonly string[], deferNotes: boolean): TreeEntry[] {
  const top: TreeEntry[] = [];
  // A Map, not an object: a folder named like an object member is an ordinary folder.
  const folders = new Map<string, TreeEntry>();
  // Notes of one folder share its spelling, so each spelling is walked once.
  const parents = new Map<string, TreeEntry[]>();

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
  // Notes of one folder mostly come one after another: the last folder's spelling is reused.
  let lastParent: string | null = null;
  let lastSiblings: TreeEntry[] = top;
  let lastPending: string[] | null = null;
  const siblingsOf = (parentText: string): TreeEntry[] => {
    let siblings = parents.get(parentText);
    if (!siblings) {
      siblings = parentText === '' ? top : makeFolders(parentText.split('/'));
      parents.set(parentText, siblings);
    }
    return siblings;
  };
  for (const file of files) {
    const relativePath = file.relativePath;
    if (!noteExtension.test(relativePath)) continue;
    if (isPlainPath(relativePath)) {
      const slash = relativePath.lastIndexOf('/');
      let siblings: TreeEntry[];
      if (lastParent !== null && slash === lastParent.length && relativePath.startsWith(lastParent)) {
        siblings = lastSiblings;
      } else {
        lastParent = slash < 0 ? '' : relativePath.slice(0, slash);
        siblings = lastSiblings = siblingsOf(lastParent);
        lastPending = null;
      }
      if (deferNotes && siblings !== top) {
        if (lastPending === null) {
          lastPending = pendingNotes.get(siblings) ?? null;
          if (lastPending === null) pendingNotes.set(siblings, (lastPending = []));
        }
        lastPending.push(relativePath);
      } else {
        siblings.push({ type: 'file', name: relativePath.slice(slash + 1), path: relativePath, children: [] });
      }
      continue;
    }
    const segments = treePathSegments(relativePath);
    if (!segments) continue;
    siblingsOf(segments.slice(0, -1).join('/')).push({ type: 'file', name: segments[segments.length - 1], path: segments.join('/'), children: [] });
  }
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

/** The lists a tree was built from: it changes only when one of their paths does. */
export interface TreeLists {
  files: readonly FileEntry[];
  directories: readonly string[];
}

/**
 * Whether two listings give the same tree, path by path. A fresh listing of an unchanged
 * Workspace is a new list of the same paths; comparing in place keeps no copy of every path
 * (a joined key held megabytes at 100,000 notes for as long as the tree lived).
 */
export function sameTreeLists(a: TreeLists, b: TreeLists): boolean {
  if (a.files.length !== b.files.length || a.directories.length !== b.directories.length) return false;
  for (let index = 0; index < a.directories.length; index += 1) if (a.directories[index] !== b.directories[index]) return false;
  for (let index = 0; index < a.files.length; index += 1) if (a.files[index].relativePath !== b.files[index].relativePath) return false;
  return true;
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
      const children = sortedChildren(entry);
      if (children.length === 0) rows.push({ kind: 'empty', folderPath: entry.path, depth });
      else walk(children, depth + 1);
    });
  };
  walk(tree, 0);
  return rows;
}
