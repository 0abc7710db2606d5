import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FileEntry } from '../records/types';
import { Sidebar, type SidebarProps } from './Sidebar';
import { treeStateKey } from './tree';

let identityCount = 0;

function entry(relativePath: string, modifiedAtMs: number | null = 1, size = 10): FileEntry {
  const name = relativePath.split('/').pop()!;
  return { relativePath, name, extension: 'md', size, modifiedAtMs };
}

/** Props for a fresh Workspace each time, so no test sees another's stored state. */
function props(extra: Partial<SidebarProps> = {}): SidebarProps {
  identityCount += 1;
  return {
    view: 'workspace',
    workspaceName: 'Mine',
    workspaceIdentity: `/w/${identityCount}`,
    onViewChange: vi.fn(),
    onOpenSettings: vi.fn(),
    onCollapse: vi.fn(),
    files: [],
    directories: [],
    native: true,
    activeFilePath: null,
    onOpenFile: vi.fn(),
    onRefreshFiles: vi.fn(),
    onContextFile: vi.fn(),
    onContextFolder: vi.fn(),
    onNewFolder: vi.fn(),
    onSearchNotes: vi.fn(async () => []),
    ...extra,
  };
}

function stored(p: SidebarProps) {
  return JSON.parse(window.localStorage.getItem(treeStateKey(p.workspaceIdentity)) ?? 'null');
}

function folderRow(name: string) {
  return screen.getByRole('treeitem', { name });
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  window.localStorage.clear();
});

// Rendering the first sidebar of a run is slow on a busy shared machine.
describe('tree expansion', { timeout: 20000 }, () => {
  const files = [entry('a/b/deep.md'), entry('a/other.md'), entry('x/y.md')];

  it('opens every folder above the active note once, and a collapsed one stays closed until the note changes', () => {
    const p = props({ files, activeFilePath: 'a/b/deep.md' });
    const view = render(<Sidebar {...p} />);
    expect(stored(p)).toEqual({ rootExpanded: true, expandedPaths: ['a', 'a/b'] });
    expect(screen.getByRole('treeitem', { name: 'deep.md' }).getAttribute('aria-selected')).toBe('true');

    fireEvent.click(folderRow('a'));
    expect(folderRow('a').getAttribute('aria-expanded')).toBe('false');
    view.rerender(<Sidebar {...p} files={[...files]} />);
    expect(folderRow('a').getAttribute('aria-expanded')).toBe('false');
    expect(stored(p).expandedPaths).toEqual(['a/b']);

    view.rerender(<Sidebar {...p} files={[...files, entry('a/new.md')]} />);
    expect(folderRow('a').getAttribute('aria-expanded')).toBe('true');
    fireEvent.click(folderRow('a'));
    view.rerender(<Sidebar {...p} files={[...files, entry('a/new.md')]} activeFilePath="a/other.md" />);
    expect(folderRow('a').getAttribute('aria-expanded')).toBe('true');
  });

  it('drops a stored folder that is gone and stores the pruned list, but not before the lists arrive', () => {
    const p = props();
    window.localStorage.setItem(treeStateKey(p.workspaceIdentity), JSON.stringify({ rootExpanded: true, expandedPaths: ['gone', 'x'] }));
    const view = render(<Sidebar {...p} />);
    expect(stored(p).expandedPaths).toEqual(['gone', 'x']);
    view.rerender(<Sidebar {...p} files={files} />);
    expect(stored(p).expandedPaths).toEqual(['x']);
    expect(screen.getByRole('treeitem', { name: 'y.md' })).toBeTruthy();
  });

  it('announces level, set size, position and expansion, and shows an open empty folder as holding no notes', () => {
    render(<Sidebar {...props({ files: [entry('a/one.md'), entry('z.md')], directories: ['a/empty'] })} />);
    fireEvent.click(folderRow('a'));
    fireEvent.click(folderRow('empty'));
    const row = folderRow('empty');
    expect([row.getAttribute('aria-level'), row.getAttribute('aria-setsize'), row.getAttribute('aria-posinset')]).toEqual(['2', '2', '1']);
    expect(row.getAttribute('aria-expanded')).toBe('true');
    expect(screen.getByText('No notes')).toBeTruthy();
  });

  it('builds only the rows in view of a long folder, and others as it scrolls', () => {
    const many = Array.from({ length: 600 }, (_, index) => entry(`big/n${index}.md`));
    render(<Sidebar {...props({ files: many, activeFilePath: 'big/n0.md' })} />);
    const tree = screen.getByRole('tree', { name: 'Workspace files' });
    const built = within(tree).getAllByRole('treeitem');
    expect(built.length).toBeLessThan(100);
    expect(built[1].getAttribute('aria-setsize')).toBe('600');
    const scroller = tree.parentElement!;
    scroller.scrollTop = 28 * 400;
    fireEvent.scroll(scroller);
    expect(screen.getByRole('treeitem', { name: 'n400.md' }).getAttribute('aria-posinset')).toBe('401');
    expect(screen.queryByRole('treeitem', { name: 'n5.md' })).toBeNull();
  });

  it('remembers a collapsed root and shows the empty and browser texts', () => {
    const p = props({ files });
    const view = render(<Sidebar {...p} />);
    fireEvent.click(screen.getByTitle('Collapse Workspace files'));
    expect(screen.getByText('Workspace files collapsed')).toBeTruthy();
    expect(stored(p).rootExpanded).toBe(false);
    view.unmount();
    render(<Sidebar {...p} />);
    expect(screen.getByTitle('Expand Workspace files').getAttribute('aria-expanded')).toBe('false');
    cleanup();

    render(<Sidebar {...props()} />);
    expect(screen.getByText('No note folders yet.')).toBeTruthy();
    cleanup();
    render(<Sidebar {...props({ native: false })} />);
    expect(screen.getByText('Workspace files appear here in the desktop app.')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'New folder' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Refresh Workspace tree' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('asks for the folder menu by right click, ContextMenu and Shift+F10, and the note menu by right click', () => {
    const p = props({ files: [entry('a/n.md')], activeFilePath: 'a/n.md' });
    render(<Sidebar {...p} />);
    fireEvent.contextMenu(folderRow('a'), { clientX: 40, clientY: 50 });
    fireEvent.keyDown(folderRow('a'), { key: 'ContextMenu' });
    fireEvent.keyDown(folderRow('a'), { key: 'F10', shiftKey: true });
    fireEvent.keyDown(folderRow('a'), { key: 'F10' });
    expect(p.onContextFolder).toHaveBeenCalledTimes(3);
    expect(p.onContextFolder).toHaveBeenNthCalledWith(1, 'a', { x: 40, y: 50 });
    expect(p.onContextFolder).toHaveBeenNthCalledWith(2, 'a', { x: 24, y: 0 });
    fireEvent.contextMenu(screen.getByRole('treeitem', { name: 'n.md' }), { clientX: 7, clientY: 9 });
    expect(p.onContextFile).toHaveBeenCalledWith('a/n.md', { x: 7, y: 9 });
  });
});

describe('Workspace search', { timeout: 20000 }, () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  function search(text: string) {
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search Workspace' }), { target: { value: text } });
  }

  function resultPaths(): string[] {
    const list = screen.queryByRole('list', { name: 'Workspace search results' });
    return list ? within(list).getAllByRole('button').map((button) => button.title) : [];
  }

  // Longer than a frame of the fake clock.
  const frameMs = 20;

  async function settle(ms = 0) {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(ms);
    });
  }

  it('shows path matches at once and content matches 250 ms after typing stops, from one search call', async () => {
    const files = [entry('Notes/Plan.md'), entry('Notes/inside.md'), entry('Notes/other.md')];
    const onSearchNotes = vi.fn(async (query: string) => (query === 'plan' ? ['Notes/inside.md', 'Gone/unlisted.md'] : []));
    render(<Sidebar {...props({ files, onSearchNotes })} />);
    const tree = screen.getByRole('tree');
    search('  PLAN ');
    // The paths follow in the next frame, once the field has been painted.
    await settle(frameMs);
    expect(resultPaths()).toEqual(['Notes/Plan.md']);
    await settle(249 - frameMs);
    expect(onSearchNotes).not.toHaveBeenCalled();
    await settle(1);
    // The query goes lower-cased and trimmed; a match the list does not show is left out.
    expect(onSearchNotes.mock.calls).toEqual([['plan']]);
    expect(resultPaths()).toEqual(['Notes/Plan.md', 'Notes/inside.md']);

    // The tree is covered while the search shows, and comes back as it was, not built again.
    expect(screen.queryByRole('tree')).toBeNull();
    fireEvent.keyDown(screen.getByRole('searchbox'), { key: 'Escape' });
    expect((screen.getByRole('searchbox') as HTMLInputElement).value).toBe('');
    await settle(frameMs);
    expect(screen.getByRole('tree')).toBe(tree);
    search('   ');
    await settle(frameMs);
    expect(screen.getByRole('tree')).toBeTruthy();
    search('zzz');
    await settle(300);
    expect(screen.getByText('No matching notes')).toBeTruthy();
    expect(onSearchNotes).toHaveBeenCalledTimes(2);
  });

  it('keeps the previous content matches until a newer run completes, and drops an older run', async () => {
    const files = [entry('a.md'), entry('b.md'), entry('c.md')];
    const runs: Array<{ query: string; answer: (paths: string[] | null) => void; fail: (reason: string) => void }> = [];
    const onSearchNotes = vi.fn(
      (query: string) =>
        new Promise<string[] | null>((resolve, reject) => {
          runs.push({ query, answer: resolve, fail: reject });
        }),
    );
    render(<Sidebar {...props({ files, onSearchNotes })} />);
    search('alpha');
    await settle(250);
    runs[0].answer(['b.md']);
    await settle();
    expect(resultPaths()).toEqual(['b.md']);

    search('alphab');
    await settle(250);
    search('alphabe');
    await settle(250);
    expect(runs.map((run) => run.query)).toEqual(['alpha', 'alphab', 'alphabe']);
    // The run of the older query ends last, but its answer is dropped; until the newer one
    // completes, the matches of "alpha" stay.
    expect(resultPaths()).toEqual(['b.md']);
    runs[2].answer(['c.md']);
    runs[1].answer(['a.md']);
    await settle();
    expect(resultPaths()).toEqual(['c.md']);

    // A superseded run answers null and changes nothing; a search that fails finds nothing.
    search('alphabet');
    await settle(250);
    runs[3].answer(null);
    await settle();
    expect(resultPaths()).toEqual(['c.md']);
    search('alphabets');
    await settle(250);
    runs[4].fail('No Workspace is active.');
    await settle();
    expect(resultPaths()).toEqual([]);
  });

  it('searches again when the list of notes changes, and never after the sidebar is gone', async () => {
    const onSearchNotes = vi.fn(async () => ['a.md']);
    const p = props({ files: [entry('a.md')], onSearchNotes });
    const view = render(<Sidebar {...p} />);
    search('word');
    await settle(250);
    view.rerender(<Sidebar {...p} files={[entry('a.md'), entry('b.md')]} />);
    await settle(250);
    expect(onSearchNotes).toHaveBeenCalledTimes(2);
    search('words');
    view.unmount();
    await settle(500);
    expect(onSearchNotes).toHaveBeenCalledTimes(2);
  });

  it('finds nothing by content in browser mode', async () => {
    // The browser's store has no search of note files to hand the sidebar.
    const onSearchNotes = vi.fn(async () => ['a.md']);
    render(<Sidebar {...props({ native: false, files: [entry('a.md')], onSearchNotes: null })} />);
    search('word');
    await settle(500);
    expect(onSearchNotes).not.toHaveBeenCalled();
    expect(screen.getByText('No matching notes')).toBeTruthy();
  });

  it('builds only the results in view, and every other one as the list scrolls to it', async () => {
    const many = Array.from({ length: 600 }, (_, index) => entry(`big/n${index}.md`));
    render(<Sidebar {...props({ files: many })} />);
    search('big/');
    await settle(frameMs);
    const list = screen.getByRole('list', { name: 'Workspace search results' });
    const built = within(list).getAllByRole('listitem');
    expect(built.length).toBeLessThan(100);
    expect(built[0].getAttribute('aria-setsize')).toBe('600');
    for (const at of [400, 599]) {
      const scroller = list.parentElement!;
      scroller.scrollTop = 28 * at;
      fireEvent.scroll(scroller);
      expect(within(list).getByTitle(`big/n${at}.md`).parentElement!.getAttribute('aria-posinset')).toBe(String(at + 1));
    }
    expect(within(list).queryByTitle('big/n5.md')).toBeNull();
  });

  it('opens a result on a click and asks for the note menu on a right click', async () => {
    const p = props({ files: [entry('Notes/a.md')] });
    render(<Sidebar {...p} />);
    search('a.md');
    await settle(frameMs);
    fireEvent.click(screen.getByTitle('Notes/a.md'));
    fireEvent.contextMenu(screen.getByTitle('Notes/a.md'), { clientX: 3, clientY: 4 });
    expect(p.onOpenFile).toHaveBeenCalledWith('Notes/a.md');
    expect(p.onContextFile).toHaveBeenCalledWith('Notes/a.md', { x: 3, y: 4 });
  });
});
