import { afterEach, describe, expect, it, vi } from 'vitest';
import type { FileEntry } from '../records/types';
import {
  buildFileTree,
  buildShownFileTree,
  flattenTree,
  folderAncestors,
  loadTreeState,
  normalizeTreePath,
  parseTreeState,
  pruneExpandedPaths,
  sameTreeLists,
  treeFolderPaths,
  treePathSegments,
  treeStateKey,
  type TreeEntry,
} from './tree';

function file(relativePath: string): FileEntry {
  const name = relativePath.split('/').pop()!;
  return { relativePath, name, extension: name.split('.').pop()!, size: 1, modifiedAtMs: 1 };
}

/** The tree as nested names, folders with a trailing "/", so a table can state a whole shape. */
function shape(tree: TreeEntry[]): unknown[] {
  return tree.map((entry) => (entry.type === 'folder' ? { [`${entry.name}/`]: shape(entry.children) } : entry.name));
}

describe('treeStateKey', () => {
  it.each([
    ['abc', 'vexo-daily:workspace-tree:7aigaz'],
    ['ABC', 'vexo-daily:workspace-tree:7aigaz'],
    ['browser-workspace', 'vexo-daily:workspace-tree:y5ifd3'],
  ])('%s gives %s', (identity, key) => {
    expect(treeStateKey(identity)).toBe(key);
  });

  it('hashes only the high surrogate of a code point above U+FFFF', () => {
    // U+1F600 and U+1F601 share their high surrogate, so their keys must agree.
    expect(treeStateKey('/w/\u{1F600}')).toBe(treeStateKey('/w/\u{1F601}'));
    expect(treeStateKey('/w/\u{1F600}')).not.toBe(treeStateKey('/w/\uD83D\uDE00\uD83D'));
  });
});

describe('path helpers', () => {
  it.each([
    ['a\\b//c/', 'a/b/c'],
    ['/Notes/', 'Notes'],
    ['', ''],
  ])('normalizeTreePath(%j) is %j', (input, output) => {
    expect(normalizeTreePath(input)).toBe(output);
  });

  it.each([
    ['Notes\\a.md', ['Notes', 'a.md']],
    ['//x//y', ['x', 'y']],
    ['', null],
    ['/', null],
    ['Notes/./a.md', null],
    ['Notes/../a.md', null],
    ['.harrowmere/board.json', null],
    ['Notes/.hidden/a.md', null],
  ])('treePathSegments(%j) is %j', (input, output) => {
    expect(treePathSegments(input)).toEqual(output);
  });

  it.each([
    ['a/b/c.md', ['a', 'a/b']],
    ['\\a\\b\\', ['a']],
    ['top.md', []],
  ])('folderAncestors(%j) is %j', (input, output) => {
    expect(folderAncestors(input)).toEqual(output);
  });
});

describe('parseTreeState', () => {
  const fallback = { rootExpanded: true, expandedPaths: [] };
  it.each([
    [null, fallback],
    ['not json', fallback],
    ['null', fallback],
    ['[]', fallback],
    ['{"rootExpanded":"yes","expandedPaths":[]}', fallback],
    ['{"rootExpanded":false}', fallback],
    ['{"rootExpanded":false,"expandedPaths":{}}', fallback],
    [
      '{"rootExpanded":false,"expandedPaths":["a\\\\b/",7,"","/a/b","//",null,"c"]}',
      { rootExpanded: false, expandedPaths: ['a/b', 'c'] },
    ],
  ])('%j', (text, state) => {
    expect(parseTreeState(text)).toEqual(state);
  });

  afterEach(() => vi.restoreAllMocks());

  it('falls back to the default when local storage throws', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(loadTreeState(treeStateKey('abc'))).toEqual(fallback);
  });
});

describe('buildFileTree', () => {
  it.each([
    {
      name: 'the four first folders lead at every depth, folders before files, numbers by value',
      files: ['projects/Week 10.md', 'projects/Week 2.md', 'top.md', 'projects/notes/x.md', 'projects/areas/y.md'],
      directories: ['projects', 'Daily', 'Notes', 'Templates', 'areas'],
      tree: [
        { 'Daily/': [] },
        { 'Notes/': [] },
        { 'areas/': [] },
        { 'Templates/': [] },
        { 'projects/': [{ 'notes/': ['x.md'] }, { 'areas/': ['y.md'] }, 'Week 2.md', 'Week 10.md'] },
        'top.md',
      ],
    },
    {
      name: 'a folder listed as Notes and a file under notes/ meet in one node named Notes',
      files: ['notes/a.md'],
      directories: ['Notes'],
      tree: [{ 'Notes/': ['a.md'] }],
    },
    {
      name: 'names are compared without case or accents; equal names keep their order',
      files: ['b.md', 'É.md', 'a.md', 'e.md', 'A.md'],
      directories: [],
      tree: ['a.md', 'A.md', 'b.md', 'É.md', 'e.md'],
    },
    {
      name: 'hidden, dot and non-note entries never appear; any letter case of an extension counts',
      files: ['.harrowmere/board.json', 'Notes/.draft.md', 'Notes/img.png', 'Notes/Plan.TXT', 'x/../y.md', 'a.Markdown'],
      directories: ['.harrowmere', 'Notes/.git', ''],
      tree: [{ 'Notes/': ['Plan.TXT'] }, 'a.Markdown'],
    },
    {
      name: 'folders named like object members are ordinary folders',
      files: ['__proto__/a.md', 'constructor/b.md', 'toString.md'],
      directories: ['hasOwnProperty'],
      tree: [{ '__proto__/': ['a.md'] }, { 'constructor/': ['b.md'] }, { 'hasOwnProperty/': [] }, 'toString.md'],
    },
  ])('$name', ({ files, directories, tree }) => {
    expect(shape(buildFileTree(files.map(file), directories))).toEqual(tree);
  });

  it('keeps the folder spelling it met first and each file its own', () => {
    const [folder] = buildFileTree([file('notes/Sub/a.md')], ['Notes']);
    expect(folder.path).toBe('Notes');
    expect(folder.children[0].path).toBe('notes/Sub');
    expect(folder.children[0].children[0].path).toBe('notes/Sub/a.md');
    expect(treeFolderPaths([folder])).toEqual(new Set(['Notes', 'notes/Sub']));
  });
});

describe('pruneExpandedPaths', () => {
  it('keeps existing folders once, normalised, in first order, with their exact case', () => {
    const tree = buildFileTree([file('a/b/c.md')], ['x']);
    expect(pruneExpandedPaths(['a/b/', 'gone', 'x', 'a\\b', 'A', 'a', 'a/b/c.md'], tree)).toEqual(['a/b', 'x', 'a']);
  });
});

describe('sameTreeLists', () => {
  it('holds a fresh listing of the same paths alike, and tells apart any path that differs or moved between the lists', () => {
    const lists = (files: string[], directories: string[]) => ({ files: files.map(file), directories });
    expect(sameTreeLists(lists(['a/b.md', 'c.md'], ['a', 'd']), lists(['a/b.md', 'c.md'], ['a', 'd']))).toBe(true);
    expect(sameTreeLists(lists(['b.md'], ['a', '|']), lists(['|', 'b.md'], ['a']))).toBe(false);
    expect(sameTreeLists(lists([], ['a', 'b.md']), lists(['b.md'], ['a']))).toBe(false);
    expect(sameTreeLists(lists(['a/b.md'], ['a']), lists(['a/B.md'], ['a']))).toBe(false);
    expect(sameTreeLists(lists(['a/b.md'], ['a']), lists(['a/b.md'], ['A']))).toBe(false);
  });
});

describe('flattenTree', () => {
  it('lists only rows under open folders, with level, set size and position, and marks an open empty folder', () => {
    const tree = buildFileTree([file('a/one.md'), file('a/two.md'), file('z.md')], ['a/empty', 'b']);
    const rows = flattenTree(tree, new Set(['a', 'a/empty']));
    expect(
      rows.map((row) =>
        row.kind === 'empty'
          ? `empty ${row.folderPath} ${row.depth}`
          : `${row.entry.path} ${row.depth} ${row.position}/${row.setSize}${row.expanded ? ' open' : ''}`,
      ),
    ).toEqual([
      'a 0 1/3 open',
      'a/empty 1 1/3 open',
      'empty a/empty 1',
      'a/one.md 1 2/3',
      'a/two.md 1 3/3',
      'b 0 2/3',
      'z.md 0 3/3',
    ]);
  });
});

describe('buildShownFileTree', () => {
  const rowsOf = (tree: ReturnType<typeof buildFileTree>, open: string[]) =>
    flattenTree(tree, new Set(open)).map((row) => (row.kind === 'empty' ? `empty ${row.folderPath}` : `${row.entry.path} ${row.position}/${row.setSize}`));

  it('shows the rows of the sorted tree, and makes and sorts a closed folder\'s notes only once it is opened', () => {
    const files = ['Notes/b.md', 'Notes/Week 10.md', 'Notes/Week 2.md', 'Flood/n2.md', 'Flood/n10.md', 'Flood/sub/x.md', 'a.md', 'Daily/d.md'].map(file);
    const shown = buildShownFileTree(files, ['projects', 'Flood/empty']);
    const flood = shown.find((entry) => entry.path === 'Flood')!;
    // Closed, the folder holds its folders only: its notes become entries when it is opened.
    expect(flood.children.map((entry) => entry.name)).toEqual(['empty', 'sub']);
    for (const open of [[], ['Notes'], ['Flood', 'Flood/sub', 'Flood/empty'], ['Notes', 'Flood', 'Daily']]) {
      expect(rowsOf(shown, open)).toEqual(rowsOf(buildFileTree(files, ['projects', 'Flood/empty']), open));
    }
    expect(flood.children.map((entry) => entry.name)).toEqual(['empty', 'sub', 'n2.md', 'n10.md']);
  });

  it('gives every folder its notes when their paths alternate between folders and spellings', () => {
    const files = ['A/x.md', 'B/y.md', 'A\\z.md', 'A//w.md', 'A/.h.md', 'A/v.md', 'B/.hidden/q.md', 'C/./r.md', '/A/u.md', 'A/t.md/', 'B/s.md'].map(file);
    const open = ['A', 'B', 'C'];
    expect(rowsOf(buildShownFileTree(files, []), open)).toEqual(rowsOf(buildFileTree(files, []), open));
    expect(rowsOf(buildShownFileTree(files, []), open)).toEqual([
      'A 1/2', 'A/u.md 1/5', 'A/v.md 2/5', 'A/w.md 3/5', 'A/x.md 4/5', 'A/z.md 5/5', 'B 2/2', 'B/s.md 1/2', 'B/y.md 2/2',
    ]);
  });
});
