import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { WorkspaceStatus } from '../records/types';
import type { WorkspaceStore } from '../store/types';
import type { BoardViewProps } from '../board/BoardView';
import type { NotesViewProps } from '../notes/NotesView';
import type { SettingsDialogProps } from '../settings/SettingsDialog';
import type { FolderDialogProps } from '../sidebar/FolderDialog';
import type { SidebarProps } from '../sidebar/Sidebar';

// The root is tested against a fake store and recording stand-ins for the views, so what it
// hands to each view (requests, panels, skin) can be read back directly.
const views = vi.hoisted(() => ({
  sidebar: null as SidebarProps | null,
  notes: null as NotesViewProps | null,
  board: null as BoardViewProps | null,
  settings: null as SettingsDialogProps | null,
  folderDialog: null as FolderDialogProps | null,
  notesMounts: 0,
  boardMounts: 0,
}));

const hooks = vi.hoisted(() => ({ store: null as unknown as WorkspaceStore, disableScribble: vi.fn(), rememberWindowMode: vi.fn() }));

vi.mock('../store', () => ({ useWorkspaceStore: () => hooks.store }));
vi.mock('../sidebar/Sidebar', () => ({
  Sidebar: (props: SidebarProps) => {
    views.sidebar = props;
    return <aside aria-label="Sidebar" />;
  },
}));
/** A stand-in for a main view that records its props and counts the times it is mounted. */
async function mainView<P>(label: string, record: (props: P) => void, mounted: () => void) {
  const { useEffect } = await import('react');
  return (props: P) => {
    record(props);
    useEffect(mounted, []);
    return <section aria-label={label} />;
  };
}
vi.mock('../notes/NotesView', async () => ({
  NotesView: await mainView<NotesViewProps>(
    'Notes',
    (props) => (views.notes = props),
    () => void (views.notesMounts += 1),
  ),
}));
vi.mock('../board/BoardView', async () => ({
  BoardView: await mainView<BoardViewProps>(
    'Board',
    (props) => (views.board = props),
    () => void (views.boardMounts += 1),
  ),
}));
vi.mock('../settings/SettingsDialog', () => ({
  SettingsDialog: (props: SettingsDialogProps) => {
    views.settings = props;
    return <div role="dialog" aria-label="Settings" />;
  },
}));
vi.mock('../notes/NoteMenu', () => ({ NoteMenu: () => null }));
vi.mock('../sidebar/FolderMenu', () => ({ FolderMenu: () => null }));
vi.mock('../sidebar/FolderDialog', () => ({
  FolderDialog: (props: FolderDialogProps) => {
    views.folderDialog = props;
    return <div role="dialog" aria-label="Folder" />;
  },
}));

const { App } = await import('./App');

function readyStatus(path = '/home/ada/Harrowmere'): WorkspaceStatus {
  return { state: 'ready', path, defaultPath: path, isDefault: true, message: null, sandboxed: false, mobile: false };
}

function makeStore(fields: Partial<WorkspaceStore> = {}): WorkspaceStore {
  const operations = new Proxy(
    { disableScribble: hooks.disableScribble, rememberWindowMode: hooks.rememberWindowMode },
    {
      get: (target: Record<string, unknown>, name: string) => (target[name] ??= vi.fn(async () => ({ ok: true }))),
    },
  );
  const state = {
    data: {
      schemaVersion: 1,
      dailyNotes: {},
      tasks: [],
      settings: { theme: 'dark' },
      workspace: { name: 'Harrowmere Workspace', storageMode: 'native' },
      migration: { status: 'pending', copiedAt: '2024-03-01T09:30:00.000Z', sourceKeys: [] },
      updatedAt: '2024-03-01T09:30:00.000Z',
    },
    ready: true,
    warnings: [],
    lastError: null,
    storageHealth: 'ready',
    lastBackupAt: null,
    native: true,
    files: [],
    directories: [],
    dailyConfig: { folder: 'Daily', layout: 'year-month' },
    workspaceStatus: readyStatus(),
    externalChange: null,
    switching: false,
    unsavedAtClose: null,
    unkeptAtEnd: null,
    closeWaitsForTransfer: false,
  };
  return new Proxy({ ...state, ...fields } as Record<string, unknown>, {
    get: (target, name: string) => (name in target ? target[name] : (operations as Record<string, unknown>)[name]),
  }) as unknown as WorkspaceStore;
}

function renderApp(fields: Partial<WorkspaceStore> = {}) {
  hooks.store = makeStore(fields);
  const result = render(<App />);
  return {
    ...result,
    update(more: Partial<WorkspaceStore>) {
      hooks.store = makeStore({ ...fields, ...more });
      result.rerender(<App />);
    },
  };
}

function press(key: string, modifiers: { ctrlKey?: boolean; metaKey?: boolean; shiftKey?: boolean } = {}) {
  const event = new KeyboardEvent('keydown', { key, cancelable: true, bubbles: true, ...modifiers });
  act(() => {
    window.dispatchEvent(event);
  });
  return event.defaultPrevented;
}

const root = document.documentElement;

beforeEach(() => {
  localStorage.clear();
  root.className = '';
  root.removeAttribute('data-skin');
  Object.assign(views, {
    sidebar: null,
    notes: null,
    board: null,
    settings: null,
    folderDialog: null,
    notesMounts: 0,
    boardMounts: 0,
  });
  hooks.disableScribble.mockReset().mockResolvedValue(undefined);
  hooks.rememberWindowMode.mockReset().mockResolvedValue(undefined);
});

afterEach(cleanup);

describe('what the root shows', () => {
  it('waits with a single line until the store is ready', () => {
    renderApp({ ready: false });
    expect(document.body.textContent).toBe('Preparing your local workspace…');
  });

  it.each<[string, Partial<WorkspaceStore>]>([
    ['a failed desktop start-up (no status)', { workspaceStatus: null, lastError: 'bootstrap failed' }],
    [
      'a status that needs confirmation',
      { workspaceStatus: { ...readyStatus(), state: 'needs-confirmation', message: 'Initialize it?' } },
    ],
  ])('shows only the first-run screen after %s', (_name, fields) => {
    renderApp(fields);
    expect(screen.getByText('Choose a local Workspace')).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(views.notes).toBeNull();
  });

  it('never shows the first-run screen in browser mode', () => {
    renderApp({ native: false, workspaceStatus: null });
    expect(screen.queryByText('Choose a local Workspace')).toBeNull();
    expect(views.notes).not.toBeNull();
    expect(views.sidebar?.workspaceIdentity).toBe('browser-workspace');
  });

  // A remembered folder that went missing (renamed, or a drive not mounted) must not be one
  // click away from being created afresh and empty.
  it('starts the typed path empty whatever the status names, and keeps what was typed', () => {
    const view = renderApp({ workspaceStatus: { ...readyStatus('/mnt/usb/notes'), state: 'missing', defaultPath: '/home/ada/Documents/Harrowmere' } });
    const field = screen.getByRole<HTMLInputElement>('textbox', { name: 'Workspace path' });
    expect(field.value).toBe('');
    fireEvent.change(field, { target: { value: '/home/ada/notes' } });
    view.update({ workspaceStatus: { ...readyStatus('/mnt/usb/other'), state: 'needs-confirmation' } });
    expect(field.value).toBe('/home/ada/notes');
  });

  it('shows the error alone with Dismiss, then the warnings without a button', () => {
    const view = renderApp({ lastError: 'Board data is invalid.', warnings: ['One.', 'Two.'] });
    expect(screen.getByRole('alert').textContent).toBe('Board data is invalid.');
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(hooks.store.clearError).toHaveBeenCalledTimes(1);
    view.update({ lastError: null });
    expect(screen.getByRole('alert').textContent).toBe('One. Two.');
    expect(screen.queryByRole('button', { name: 'Dismiss' })).toBeNull();
  });

  it('asks about unsaved notes at close, keeping on editing by default', () => {
    renderApp({ unsavedAtClose: ['Untitled draft', 'Notes/Plan.md'] });
    const dialog = screen.getByRole('dialog', { name: 'Some notes are not saved' });
    expect(within(dialog).getAllByRole('listitem').map((item) => item.textContent)).toEqual(['Untitled draft', 'Notes/Plan.md']);
    expect(document.activeElement?.textContent).toBe('Keep editing');
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(hooks.store.keepEditing).toHaveBeenCalledTimes(1);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close anyway' }));
    expect(hooks.store.closeAnyway).toHaveBeenCalledTimes(1);
  });

  it('shows a coded error by its words alone', () => {
    renderApp({ lastError: 'EXTERNAL_CHANGE|This file changed outside Harrowmere.' });
    expect(screen.getByRole('alert').textContent).toBe('This file changed outside Harrowmere.');
  });

  it('rebuilds the views for another Workspace, and only the Notes view for another Daily location', () => {
    const view = renderApp();
    expect([views.notesMounts, views.boardMounts]).toEqual([1, 1]);
    view.update({ dailyConfig: { folder: 'Journal', layout: 'year-month' } });
    expect([views.notesMounts, views.boardMounts]).toEqual([2, 1]);
    view.update({ dailyConfig: { folder: 'Journal', layout: 'year-month' }, workspaceStatus: readyStatus('/home/ada/Other') });
    expect([views.notesMounts, views.boardMounts]).toEqual([3, 2]);
  });
});

describe('shortcuts', () => {
  it('toggles the stored sidebar with Ctrl or Cmd+\\, but not with Shift', () => {
    renderApp();
    expect(press('\\', { ctrlKey: true })).toBe(true);
    expect(screen.queryByRole('complementary', { name: 'Sidebar' })).toBeNull();
    expect(JSON.parse(localStorage.getItem('vexo-daily-ui-panels-v1') ?? '')).toEqual({ leftVisible: false, rightVisible: true });
    expect(screen.getByRole('button', { name: 'Show sidebar' }).title).toBe('Show sidebar (Cmd/Ctrl+\\)');
    expect(press('\\', { ctrlKey: true, shiftKey: true })).toBe(false);
    expect(screen.queryByRole('complementary', { name: 'Sidebar' })).toBeNull();
    expect(press('\\', { metaKey: true })).toBe(true);
    expect(screen.getByRole('complementary', { name: 'Sidebar' })).toBeTruthy();
  });

  it('asks the Notes view to close and cycle tabs with increasing ids', () => {
    renderApp();
    expect(press('w', { ctrlKey: true })).toBe(true);
    expect(views.notes?.closeTabRequest).toBe(1);
    press('Tab', { ctrlKey: true });
    expect(views.notes?.cycleTabRequest).toEqual({ id: 1, direction: 'next' });
    press('Tab', { metaKey: true, shiftKey: true });
    expect(views.notes?.cycleTabRequest).toEqual({ id: 2, direction: 'previous' });
    // A stale acknowledgement leaves the newer request in place.
    act(() => views.notes?.onCycleTabHandled(1));
    expect(views.notes?.cycleTabRequest?.id).toBe(2);
    act(() => views.notes?.onCycleTabHandled(2));
    expect(views.notes?.cycleTabRequest).toBeNull();
    act(() => views.notes?.onCloseTabHandled(1));
    expect(views.notes?.closeTabRequest).toBeUndefined();
  });

  it.each([
    ['with Settings open', () => views.sidebar?.onOpenSettings()],
    ['on the Board', () => views.sidebar?.onViewChange('board')],
  ])('swallows Ctrl+W and Ctrl+Tab %s without acting', (_name, setUp) => {
    renderApp();
    act(() => setUp());
    expect(press('W', { ctrlKey: true, shiftKey: true })).toBe(true);
    expect(press('Tab', { ctrlKey: true })).toBe(true);
    expect(views.notes?.closeTabRequest).toBeUndefined();
    expect(views.notes?.cycleTabRequest).toBeNull();
  });

  it('opens a new tab from the Board with Settings open, closing Settings', () => {
    renderApp();
    act(() => views.sidebar?.onViewChange('board'));
    act(() => views.sidebar?.onOpenSettings());
    expect(screen.getByRole('dialog', { name: 'Settings' })).toBeTruthy();
    expect(press('T', { ctrlKey: true, shiftKey: true })).toBe(true);
    expect(screen.queryByRole('dialog', { name: 'Settings' })).toBeNull();
    expect(views.notes?.newDraftRequest).toBe(1);
    expect(screen.getByRole('region', { hidden: true, name: 'Notes' }).closest('[aria-hidden]')?.getAttribute('aria-hidden')).toBe('false');
  });

  it.each<[string, Partial<WorkspaceStore>]>([
    ['while start-up runs', { ready: false }],
    ['on the first-run screen', { workspaceStatus: null }],
  ])('swallows every shortcut %s, and the next layout starts without requests', (_name, fields) => {
    const view = renderApp(fields);
    for (const [key, modifiers] of [
      ['t', { ctrlKey: true }],
      ['w', { ctrlKey: true }],
      ['Tab', { metaKey: true }],
      ['\\', { ctrlKey: true }],
    ] as const) {
      expect(press(key, modifiers)).toBe(true);
    }
    view.update({ ready: true, workspaceStatus: readyStatus() });
    expect(views.notes?.newDraftRequest).toBeUndefined();
    expect(views.notes?.closeTabRequest).toBeUndefined();
    expect(views.notes?.cycleTabRequest).toBeNull();
    expect(views.sidebar).not.toBeNull();
  });

  it('lets other keys through', () => {
    renderApp();
    expect(press('s', { ctrlKey: true })).toBe(false);
    expect(press('t')).toBe(false);
  });
});

describe('views and panels', () => {
  it('keeps the hidden view mounted and marked hidden', () => {
    renderApp();
    act(() => views.sidebar?.onViewChange('board'));
    expect(views.notesMounts).toBe(1);
    const notesBox = screen.getByRole('region', { hidden: true, name: 'Notes' }).closest('[aria-hidden]');
    expect(notesBox?.getAttribute('aria-hidden')).toBe('true');
    expect(notesBox?.className).toContain('hidden');
  });

  it('hides both panels and the show button in focus mode, and restores them after', () => {
    localStorage.setItem('vexo-daily-ui-panels-v1', '{"leftVisible":false,"rightVisible":true}');
    renderApp();
    expect(screen.getByRole('button', { name: 'Show sidebar' })).toBeTruthy();
    act(() => views.notes?.onFocusModeChange(true));
    expect(views.notes?.focusMode).toBe(true);
    expect(views.notes?.calendarVisible).toBe(false);
    expect(screen.queryByRole('button', { name: 'Show sidebar' })).toBeNull();
    act(() => views.notes?.onFocusModeChange(false));
    expect(views.notes?.calendarVisible).toBe(true);
    expect(views.notes?.sidebarHidden).toBe(true);
    expect(localStorage.getItem('vexo-daily-ui-panels-v1')).toBe('{"leftVisible":false,"rightVisible":true}');
  });

  it('opens a note from anywhere, leaving focus mode and the Board', () => {
    renderApp();
    act(() => views.notes?.onFocusModeChange(true));
    act(() => views.sidebar?.onViewChange('board'));
    act(() => views.sidebar?.onOpenFile('Notes/Plan.md'));
    expect(views.notes?.openRequest).toEqual({ path: 'Notes/Plan.md', id: 1 });
    expect(views.notes?.focusMode).toBe(false);
    act(() => views.sidebar?.onOpenFile('Notes/Other.md'));
    expect(views.notes?.openRequest).toEqual({ path: 'Notes/Other.md', id: 2 });
  });
});

it('keeps the folder dialog open with the refusal, and closes it once the folder is made', async () => {
  renderApp();
  act(() => views.sidebar?.onNewFolder());
  expect(views.folderDialog?.state).toEqual({ mode: 'create', parent: '' });
  vi.mocked(hooks.store.createFolder).mockRejectedValueOnce('A folder with this name already exists.');
  let refusal: unknown;
  await act(async () => {
    await views.folderDialog?.onCreate('Projects').catch((error: unknown) => (refusal = error));
  });
  expect(refusal).toBe('A folder with this name already exists.');
  expect(screen.getByRole('dialog', { name: 'Folder' })).toBeTruthy();
  await act(async () => {
    await views.folderDialog?.onCreate('Projects 2');
  });
  expect(hooks.store.createFolder).toHaveBeenLastCalledWith('Projects 2');
  expect(screen.queryByRole('dialog', { name: 'Folder' })).toBeNull();
});

describe('skin', () => {
  it('follows the Workspace theme while no skin is stored', () => {
    const view = renderApp();
    expect([root.classList.contains('dark'), root.getAttribute('data-skin')]).toEqual([true, 'midnight']);
    view.update({ data: { ...hooks.store.data, settings: { theme: 'light' } } });
    expect([root.classList.contains('dark'), root.getAttribute('data-skin')]).toEqual([false, 'daylight']);
  });

  it('remembers the skin on screen for the next first frame, once start-up has read the Workspace', () => {
    const view = renderApp({ ready: false });
    expect(hooks.rememberWindowMode).not.toHaveBeenCalled();
    view.update({ ready: true, data: { ...hooks.store.data, settings: { theme: 'light' } } });
    expect(hooks.rememberWindowMode).toHaveBeenLastCalledWith('light');
    expect(localStorage.getItem('harrowmere-shown-skin-v1')).toBe('daylight');
  });

  it("keeps the shell's painted mode until start-up has read the Workspace theme", () => {
    const view = renderApp({ ready: false });
    expect([root.classList.contains('dark'), root.getAttribute('data-skin')]).toEqual([false, null]);
    view.update({ ready: true, data: { ...hooks.store.data, settings: { theme: 'light' } } });
    expect([root.classList.contains('dark'), root.getAttribute('data-skin')]).toEqual([false, 'daylight']);
  });

  it('lets a chosen skin decide, store it and save its mode as the theme', async () => {
    localStorage.setItem('harrowmere-skin-v1', 'noir-red');
    renderApp();
    expect([root.classList.contains('dark'), root.getAttribute('data-skin')]).toEqual([true, 'noir-red']);
    act(() => views.sidebar?.onOpenSettings());
    const paper = { id: 'paper', name: 'Paper', mode: 'light', swatch: ['#f5f5f0', '#ffffff', '#ea7a14'] } as const;
    let result: unknown;
    await act(async () => {
      result = await views.settings?.onSetSkin(paper);
    });
    expect(result).toEqual({ ok: true });
    expect(hooks.store.setTheme).toHaveBeenCalledWith('light');
    expect(localStorage.getItem('harrowmere-skin-v1')).toBe('paper');
    expect([root.classList.contains('dark'), root.getAttribute('data-skin')]).toEqual([false, 'paper']);
  });

  it('stores a changed note page whole', () => {
    renderApp();
    act(() => views.sidebar?.onOpenSettings());
    act(() => views.settings?.onSetNotePage({ background: 'dots', fontSize: 18 }));
    expect(views.notes?.notePage).toEqual({ background: 'dots', fontSize: 18 });
    expect(localStorage.getItem('harrowmere-note-page-v1')).toBe('{"background":"dots","fontSize":18}');
  });
});

it('turns scribble off at once and on every visibility change while the edition is mobile', () => {
  renderApp({ workspaceStatus: { ...readyStatus(), mobile: true } });
  expect(hooks.disableScribble).toHaveBeenCalledTimes(1);
  act(() => {
    document.dispatchEvent(new Event('visibilitychange'));
  });
  expect(hooks.disableScribble).toHaveBeenCalledTimes(2);
});
