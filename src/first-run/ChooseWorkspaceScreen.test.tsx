import { Refusal } from '../records/refusal';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import type { WorkspaceCandidate, WorkspaceStatus } from '../records/types';
import {
  activateTypedPath,
  chooseAndActivateWorkspace,
  chooseDefaultWorkspace,
  ChooseWorkspaceScreen,
  inspectTypedPathOnFirstRun,
  type FirstRunStore,
} from './ChooseWorkspaceScreen';
import { nonEmptyFolderQuestion } from '../ui/confirmAction';

function status(fields: Partial<WorkspaceStatus> = {}): WorkspaceStatus {
  return {
    state: 'missing',
    path: null,
    defaultPath: '/home/ada/Documents/Harrowmere',
    isDefault: false,
    message: null,
    sandboxed: false,
    mobile: false,
    ...fields,
  };
}

function candidate(fields: Partial<WorkspaceCandidate> = {}): WorkspaceCandidate {
  return {
    path: '/home/ada/notes',
    classification: 'empty-folder',
    exists: true,
    nonEmpty: false,
    validWorkspace: false,
    requiresConfirmation: false,
    message: 'This empty folder can become a Workspace.',
    ...fields,
  };
}

function fakeStore(fields: Partial<FirstRunStore> = {}) {
  return {
    workspaceStatus: null,
    lastError: null as string | null,
    chooseWorkspace: vi.fn(async () => candidate()),
    inspectWorkspace: vi.fn(async (path: string) => candidate({ path })),
    activateWorkspace: vi.fn(async (path: string) => status({ state: 'ready', path })),
    returnToDefaultWorkspace: vi.fn(async () => status({ state: 'ready' })),
    ...fields,
  } satisfies FirstRunStore;
}

let alert: ReturnType<typeof vi.fn>;
let confirm: Mock;

beforeEach(() => {
  alert = vi.fn();
  confirm = vi.fn(() => true);
  vi.stubGlobal('alert', alert);
  vi.stubGlobal('confirm', confirm);
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('choosing a folder in the picker', () => {
  it('changes nothing and says nothing when the picker is cancelled', async () => {
    const store = fakeStore({ chooseWorkspace: vi.fn(async () => null) });
    await chooseAndActivateWorkspace(store);
    expect(store.activateWorkspace).not.toHaveBeenCalled();
    expect(alert).not.toHaveBeenCalled();
  });

  it.each([
    ['its own message', 'Development repositories are never used for notes here.', 'Development repositories are never used for notes here.'],
    ['a fallback without one', null, 'Development repositories cannot be used as note storage.'],
  ])('refuses a development repository with %s', async (_name, message, shown) => {
    const store = fakeStore({
      chooseWorkspace: vi.fn(async () => candidate({ classification: 'development-repository', message })),
    });
    await chooseAndActivateWorkspace(store);
    expect(alert).toHaveBeenCalledWith(shown);
    expect(store.activateWorkspace).not.toHaveBeenCalled();
  });

  it.each<[string, () => unknown, boolean]>([
    ['OK in a browser', () => true, true],
    ['Cancel in a browser', () => false, false],
    ['OK from the desktop message box', () => Promise.resolve(true), true],
    // A pending answer is a truthy Promise: acting on it unawaited would initialise the folder.
    ['Cancel from the desktop message box', () => Promise.resolve(false), false],
  ])('asks before using a folder with files: %s', async (_name, answer, activated) => {
    confirm.mockImplementation(answer);
    const store = fakeStore({
      chooseWorkspace: vi.fn(async () => candidate({ classification: 'non-empty-unrelated', requiresConfirmation: true })),
    });
    await chooseAndActivateWorkspace(store);
    expect(confirm).toHaveBeenCalledWith(nonEmptyFolderQuestion);
    if (activated) expect(store.activateWorkspace).toHaveBeenCalledWith('/home/ada/notes', true);
    else expect(store.activateWorkspace).not.toHaveBeenCalled();
  });

  it('activates a folder that needs no question without asking', async () => {
    const store = fakeStore();
    await chooseAndActivateWorkspace(store);
    expect(confirm).not.toHaveBeenCalled();
    expect(store.activateWorkspace).toHaveBeenCalledWith('/home/ada/notes', true);
  });

  it.each([
    [
      'a command refusal says why after the fixed text',
      new Refusal('The Board file .harrowmere/board.json cannot be read: Board data is invalid.', 'invalid-data'),
      'The Workspace could not be opened. The Board file .harrowmere/board.json cannot be read: Board data is invalid.',
    ],
    [
      'a coded refusal gets the fixed text',
      new Refusal('WORKSPACE_OVERLAPS_APPLICATION|The selected Workspace contains the running application.', 'invalid-input', 'WORKSPACE_OVERLAPS_APPLICATION'),
      'The Workspace could not be opened.',
    ],
    [
      'an error raised on the page shows its message',
      new Error('Workspace switch stopped because the current note could not be saved: disk full'),
      'Workspace switch stopped because the current note could not be saved: disk full',
    ],
  ])('%s', async (_name, failure, shown) => {
    const store = fakeStore({ activateWorkspace: vi.fn(() => Promise.reject(failure)) });
    await chooseAndActivateWorkspace(store);
    expect(alert).toHaveBeenCalledWith(shown);
  });
});

describe('the typed path', () => {
  it('is trimmed, inspected and activated', async () => {
    const store = fakeStore();
    await activateTypedPath(store, '  /home/ada/notes \n');
    expect(store.inspectWorkspace).toHaveBeenCalledWith('/home/ada/notes');
    expect(store.activateWorkspace).toHaveBeenCalledWith('/home/ada/notes', true);
  });

  it('reports a refused path with the fixed text, and inspection with the refusal itself', async () => {
    const store = fakeStore({ inspectWorkspace: vi.fn(() => Promise.reject(new Refusal('Choose an absolute folder path.', 'invalid-input'))) });
    await activateTypedPath(store, '');
    expect(alert).toHaveBeenLastCalledWith('The Workspace path could not be used.');
    const onInspection = vi.fn();
    await inspectTypedPathOnFirstRun(store, '', onInspection);
    expect(alert).toHaveBeenLastCalledWith('Choose an absolute folder path.');
    expect(onInspection).not.toHaveBeenCalled();
  });
});

describe('the default Workspace', () => {
  const needsConfirmation = status({
    state: 'needs-confirmation',
    path: '/home/ada/Documents/Harrowmere',
    message: 'The default folder already contains files. Initialize it?',
  });

  it.each<[string, WorkspaceStatus, boolean, string | null, boolean[]]>([
    ['opens at once when ready', status({ state: 'ready' }), true, null, [false]],
    ['asks its message and initialises on OK', needsConfirmation, true, needsConfirmation.message, [false, true]],
    ['stays on Cancel', needsConfirmation, false, needsConfirmation.message, [false]],
    ['asks a fallback question without a message', { ...needsConfirmation, message: null }, true, 'Initialize the default folder?', [false, true]],
  ])('%s', async (_name, first, answer, question, calls) => {
    confirm.mockImplementation(() => Promise.resolve(answer));
    const store = fakeStore({ returnToDefaultWorkspace: vi.fn(async () => first) });
    await chooseDefaultWorkspace(store);
    if (question) expect(confirm).toHaveBeenCalledWith(question);
    else expect(confirm).not.toHaveBeenCalled();
    expect(vi.mocked(store.returnToDefaultWorkspace).mock.calls.map((call) => call[0])).toEqual(calls);
  });

  it('shows a refusal text as it came', async () => {
    const store = fakeStore({ returnToDefaultWorkspace: vi.fn(() => Promise.reject(new Refusal('The default Workspace is not available.'))) });
    await chooseDefaultWorkspace(store);
    expect(alert).toHaveBeenCalledWith('The default Workspace is not available.');
  });
});

function Screen({ store }: { store: FirstRunStore }) {
  const [typedPath, setTypedPath] = useState('/home/ada/notes');
  const [inspection, setInspection] = useState<WorkspaceCandidate | null>(null);
  return (
    <ChooseWorkspaceScreen
      store={store}
      typedPath={typedPath}
      onTypedPathChange={(path) => {
        setTypedPath(path);
        setInspection(null);
      }}
      inspection={inspection}
      onInspection={setInspection}
    />
  );
}

describe('the screen', () => {
  it('welcomes a first run and offers every way in', () => {
    render(<Screen store={fakeStore()} />);
    expect(screen.getByText('Welcome to Harrowmere')).toBeTruthy();
    expect(screen.getByText('Harrowmere needs a Workspace folder before it can open.')).toBeTruthy();
    expect(screen.getByRole('textbox', { name: 'Workspace path' })).toBeTruthy();
    const buttons = screen.getAllByRole('button').map((button) => button.textContent);
    expect(buttons).toEqual(['Choose Workspace', 'Use typed path', 'Inspect path', 'Choose Default Workspace']);
  });

  it('says why start-up failed when it left no status', () => {
    render(<Screen store={fakeStore({ lastError: 'Input/output error (os error 5)' })} />);
    expect(screen.getByText('Workspace recovery')).toBeTruthy();
    expect(screen.getByText('Input/output error (os error 5)')).toBeTruthy();
  });

  it('shows a recovery with the status message', () => {
    const store = fakeStore({
      workspaceStatus: status({ state: 'missing', path: '/mnt/usb/notes', message: 'The remembered Workspace folder is missing.' }),
    });
    render(<Screen store={store} />);
    expect(screen.getByText('Workspace recovery')).toBeTruthy();
    expect(screen.getByText('The remembered Workspace folder is missing.')).toBeTruthy();
  });

  it.each([
    ['sandboxed', { sandboxed: true }, ['Choose Workspace']],
    ['mobile', { mobile: true }, []],
  ])('offers no typing in the %s edition', (_name, flags, buttons) => {
    render(<Screen store={fakeStore({ workspaceStatus: status(flags) })} />);
    expect(screen.queryByRole('textbox')).toBeNull();
    expect(screen.queryAllByRole('button').map((button) => button.textContent)).toEqual(buttons);
    expect(screen.getByText('Welcome to Harrowmere')).toBeTruthy();
  });

  it('shows an inspection until the path is edited, red for a development repository', async () => {
    const store = fakeStore({
      inspectWorkspace: vi.fn(async (path: string) =>
        candidate({ path, classification: 'development-repository', message: 'This folder is a development repository.' }),
      ),
    });
    render(<Screen store={store} />);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Inspect path' }));
    });
    const box = screen.getByRole('status');
    expect(box.textContent).toBe('This folder is a development repository.');
    expect(box.className).toContain('text-red-700');
    expect(store.activateWorkspace).not.toHaveBeenCalled();
    fireEvent.change(screen.getByRole('textbox', { name: 'Workspace path' }), { target: { value: '/home/ada/other' } });
    expect(screen.queryByRole('status')).toBeNull();
  });
});
