import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { backupText, createBackup } from '../backup/backup';
import { workspace } from '../test/record-fixtures';
import type { WorkspaceStatus } from '../records/types';
import { deferred, readyStatus } from '../test/fake-api';
import { skins } from '../styles/skins';
import { answerQuestions } from '../test/settings-fixtures';
import { SettingsDialog, type SettingsDialogProps } from './SettingsDialog';
import type { BackupCollection } from '../store/types';
import { restoreIntoFolder } from '../store/restore-into-folder';
import type { SettingsStore } from './types';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

type Overrides = Partial<SettingsStore> & Partial<Omit<SettingsDialogProps, 'store'>>;

function props(extra: Overrides = {}): SettingsDialogProps {
  const ok = async () => ({ ok: true as const });
  const { skin, notePage, onClose, onSetSkin, onSetNotePage, ...store } = extra;
  const slice = {
    skin: skin ?? skins[0],
    notePage: notePage ?? { background: 'none', fontSize: 15 },
    onClose: onClose ?? vi.fn(),
    onSetSkin: onSetSkin ?? vi.fn(ok),
    onSetNotePage: onSetNotePage ?? vi.fn(),
    store: {
      data: workspace({ workspace: { name: 'Mine', storageMode: 'native' } }),
      storageHealth: 'ready',
      lastBackupAt: null,
      native: true,
      workspaceStatus: readyStatus,
      dailyConfig: { folder: 'Daily', layout: 'year-month' },
      directories: ['Daily', 'Journal', 'Notes'],
      setWorkspaceName: vi.fn(ok),
      restoreData: vi.fn(ok),
      markBackupCreated: vi.fn(ok),
      requestPersistentStorage: vi.fn(async () => ({ ok: false, message: 'Persistent browser storage is not available here.' })),
      chooseWorkspace: vi.fn(async () => null),
      inspectWorkspace: vi.fn(),
      activateWorkspace: vi.fn(),
      returnToDefaultWorkspace: vi.fn(),
      openWorkspaceFolder: vi.fn(async () => undefined),
      previewMigration: vi.fn(async () => ({ conflictCount: 0, noteConflicts: [], boardConflict: false, alreadyCompleted: false })),
      migrateData: vi.fn(),
      importExistingBrowserData: vi.fn(),
      collectBackup: vi.fn(async () => ({ state: 'collected', data: workspace(), files: {}, unsaved: [] })),
      previewBackupFiles: vi.fn(async () => ({ conflictCount: 0, conflicts: [] })),
      importBackupFiles: vi.fn(),
      setDailyConfig: vi.fn(async () => undefined),
      ...store,
    } as SettingsStore,
  };
  // The desktop route of a backup, over the stand-in operations above.
  slice.store.backupRestore ??= restoreIntoFolder({ ...slice.store, currentData: () => slice.store.data });
  return slice;
}

function nameSave() {
  const section = screen.getByRole('textbox', { name: 'Workspace name' }).closest('section')!;
  return within(section).getByRole('button', { name: 'Save' });
}

function messageLine() {
  return screen.getByRole('status');
}

describe('frame', () => {
  it('is a modal labelled by its title, closed by its button, Escape anywhere or the backdrop', () => {
    const onClose = vi.fn();
    const view = render(<SettingsDialog {...props({ onClose })} />);
    const dialog = screen.getByRole('dialog', { name: 'Settings' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');

    fireEvent.mouseDown(dialog);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(dialog.parentElement!);
    fireEvent.click(screen.getByRole('button', { name: 'Close settings' }));
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(3);

    view.unmount();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(3);
  });

  it('stays open with its handler buttons disabled while a handler runs, and shows its outcome', async () => {
    const onClose = vi.fn();
    const collecting = deferred<BackupCollection>();
    const collectBackup = vi.fn(() => collecting.promise);
    render(<SettingsDialog {...props({ onClose, collectBackup })} />);
    const start = screen.getByRole('button', { name: /Download backup/ });
    fireEvent.click(start);
    fireEvent.click(start);

    expect(collectBackup).toHaveBeenCalledTimes(1);
    for (const name of ['Close settings', /Download backup/, /Replace from backup/, /Choose \/ Change Workspace/, 'Inspect path', 'Midnight']) {
      expect(screen.getByRole('button', { name }).hasAttribute('disabled')).toBe(true);
    }
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.mouseDown(screen.getByRole('dialog').parentElement!);
    expect(onClose).not.toHaveBeenCalled();

    await act(async () => collecting.reject('Note is not valid UTF-8.'));
    expect(messageLine().textContent).toBe('Backup could not be created. Note is not valid UTF-8.');
    expect(screen.getByRole('button', { name: 'Close settings' }).hasAttribute('disabled')).toBe(false);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('Workspace name', () => {
  it.each([
    ['   ', true],
    [' Mine ', true],
    ['Mine 2', false],
  ])('Save for %j is disabled: %s', (text, disabled) => {
    render(<SettingsDialog {...props()} />);
    fireEvent.change(screen.getByRole('textbox', { name: 'Workspace name' }), { target: { value: text } });
    expect(nameSave().hasAttribute('disabled')).toBe(disabled);
  });

  it('saves the field, reports it and follows the Workspace name afterwards', async () => {
    const view = render(<SettingsDialog {...props()} />);
    const field = screen.getByRole('textbox', { name: 'Workspace name' }) as HTMLInputElement;
    expect(field.maxLength).toBe(80);
    fireEvent.change(field, { target: { value: 'Work notes' } });
    await act(async () => fireEvent.click(nameSave()));
    expect(messageLine().textContent).toBe('Workspace name saved.');
    view.rerender(<SettingsDialog {...props({ data: workspace({ workspace: { name: 'Other', storageMode: 'native' } }) })} />);
    expect(field.value).toBe('Other');
  });
});

describe('Appearance and note page', () => {
  it('reports the chosen skin again when it is the current one, and a failed theme write as an error', async () => {
    const onSetSkin = vi.fn(async () => ({ ok: true as const }));
    render(<SettingsDialog {...props({ onSetSkin })} />);
    const midnight = screen.getByRole('button', { name: 'Midnight' });
    expect(midnight.getAttribute('aria-pressed')).toBe('true');
    await act(async () => fireEvent.click(midnight));
    expect(onSetSkin).toHaveBeenCalledWith(skins[0]);
    expect(messageLine().textContent).toBe('Midnight selected.');

    onSetSkin.mockResolvedValueOnce({ ok: false, error: 'Workspace settings are invalid.' } as never);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Paper' })));
    expect(messageLine().textContent).toBe('Workspace settings are invalid.');
    expect(messageLine().className).toContain('red');
  });

  it.each([
    [15, 28],
    [12, 22],
    [24, 44],
  ])('text size %i names a grid step of %i px', (fontSize, step) => {
    render(<SettingsDialog {...props({ notePage: { background: 'lines', fontSize } })} />);
    expect(screen.getByText(`Text size ${fontSize}`)).toBeTruthy();
    expect(screen.getByText(new RegExp(`exactly one row of text \\(${step} px\\)`))).toBeTruthy();
  });

  it('changes the background and the size without a message', () => {
    const onSetNotePage = vi.fn();
    render(<SettingsDialog {...props({ onSetNotePage })} />);
    fireEvent.click(screen.getByRole('button', { name: 'Dots' }));
    fireEvent.change(screen.getByRole('slider', { name: 'Text size' }), { target: { value: '18' } });
    expect(onSetNotePage.mock.calls).toEqual([[{ background: 'dots', fontSize: 15 }], [{ background: 'none', fontSize: 18 }]]);
    expect(screen.queryByRole('status')).toBeNull();
  });
});

describe('Storage', () => {
  const status = (extra: Partial<WorkspaceStatus>) => ({ ...readyStatus, ...extra });

  it.each([
    ['desktop', props(), ['Current Workspace path', 'Choose / Change Workspace', 'Choose Default Workspace', 'Daily notes'], []],
    ['sandboxed', props({ workspaceStatus: status({ sandboxed: true }) }), ['Choose / Change Workspace', 'Daily notes'], ['Current Workspace path', 'Choose Default Workspace']],
    ['mobile', props({ workspaceStatus: status({ mobile: true }) }), ['Files app', 'Daily notes'], ['Current Workspace path', 'Choose / Change Workspace']],
    ['browser', props({ native: false, workspaceStatus: null }), ['IndexedDB browser storage', 'Desktop Workspace required for the final product'], ['Current Workspace path', 'Choose / Change Workspace', 'Import browser data', 'Daily notes']],
  ])('%s shows its own parts', (_case, given, shown, hidden) => {
    render(<SettingsDialog {...given} />);
    // Section headings by role: the backup text also speaks of Daily notes.
    const text = document.body.textContent ?? '';
    const has = (part: string) =>
      part === 'Daily notes' ? screen.queryByRole('heading', { name: part }) !== null : text.includes(part);
    for (const part of shown) expect(has(part)).toBe(true);
    for (const part of hidden) expect(has(part)).toBe(false);
  });

  it('shows the health badge, the last backup and, in a browser, the persistence request', async () => {
    Object.defineProperty(navigator, 'storage', { value: {}, configurable: true });
    render(<SettingsDialog {...props({ native: false, storageHealth: 'backup-recommended', lastBackupAt: '2024-05-01T08:00:00.000Z' })} />);
    expect(screen.getByText('Backup recommended')).toBeTruthy();
    expect(screen.getByText(/^Last backup: /)).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Request persistent browser storage' })));
    expect(messageLine().textContent).toBe('Persistent browser storage is not available here.');
    expect(messageLine().className).toContain('red');
    delete (navigator as { storage?: unknown }).storage;
  });

  it('names the default Workspace, or Documents/Harrowmere without a status path', () => {
    render(<SettingsDialog {...props({ workspaceStatus: status({ defaultPath: '' }) })} />);
    expect(screen.getByRole('button', { name: /Choose Default Workspace/ }).textContent).toContain('Documents/Harrowmere');
  });
});

describe('Daily notes', () => {
  it('offers the folders, describes the location and saves only a change', () => {
    render(<SettingsDialog {...props()} />);
    expect([...document.querySelectorAll('#daily-folder-options option')].map((o) => o.getAttribute('value'))).toEqual(['Daily', 'Journal', 'Notes']);
    expect(document.body.textContent).toContain('Current: Daily/YYYY/MM/YYYY-MM-DD.md.');
    const section = screen.getByText('Daily folder').closest('section')!;
    const save = within(section).getByRole('button', { name: 'Save' });
    fireEvent.change(screen.getByLabelText('Daily folder'), { target: { value: '/Daily/' } });
    expect(save.hasAttribute('disabled')).toBe(true);
    fireEvent.click(within(section).getByRole('button', { name: 'YYYY-MM-DD.md' }));
    expect(save.hasAttribute('disabled')).toBe(false);
  });
});

describe('Backup and restore', () => {
  it('empties the file input at once and shows a merge conflict with its plurals until cancelled', async () => {
    const previewMigration = vi.fn(async () => ({ conflictCount: 1, noteConflicts: [], boardConflict: true, alreadyCompleted: false }));
    render(<SettingsDialog {...props({ previewMigration })} />);
    const input = screen.getByTestId('backup-file-input') as HTMLInputElement;
    const click = vi.spyOn(input, 'click').mockImplementation(() => undefined);
    fireEvent.click(screen.getByRole('button', { name: /Merge backup/ }));
    expect(click).toHaveBeenCalled();

    const text = backupText(createBackup(workspace(), new Date()));
    const file = new File([text], 'backup.json', { type: 'application/json' });
    Object.defineProperty(input, 'files', { value: [file], configurable: true });
    let emptied = false;
    await act(async () => {
      fireEvent.change(input);
      emptied = input.value === '';
    });
    expect(emptied).toBe(true);
    expect(await screen.findByText('1 merge conflict found')).toBeTruthy();
    expect(screen.getByText(/^0 note\/file conflicts and 1 Board conflict\. Choose one rule/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel merge' }));
    expect(screen.queryByText('1 merge conflict found')).toBeNull();
  });
});

describe('staying still', () => {
  it('after a folder is chosen and its opening cancelled, the path field shows the active Workspace', async () => {
    answerQuestions(false);
    const chosen = { path: '/home/u/Vault', classification: 'non-empty-unrelated', exists: true, nonEmpty: true, validWorkspace: false, requiresConfirmation: true, message: 'Has files.' };
    render(<SettingsDialog {...props({ chooseWorkspace: vi.fn(async () => chosen) as SettingsStore['chooseWorkspace'] })} />);
    const field = screen.getByRole('textbox', { name: 'Current Workspace path' }) as HTMLInputElement;
    expect(field.value).toBe(readyStatus.path);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: /Choose \/ Change Workspace/ }));
    });
    expect(field.value).toBe(readyStatus.path);
    expect(screen.queryByText('Has files.')).toBeNull();
  });

  it('answers appear in the footer, outside the sections that scroll, and nothing scrolls by itself', async () => {
    const scrolled = vi.fn();
    Element.prototype.scrollIntoView = scrolled;
    const { container } = render(<SettingsDialog {...props()} />);
    const body = container.querySelector('[data-settings-body]')!;
    const answers = container.querySelector('[data-settings-answers]')!;
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Paper' }));
    });
    expect(answers.contains(messageLine())).toBe(true);
    expect(body.contains(messageLine())).toBe(false);
    expect(scrolled).not.toHaveBeenCalled();
    delete (Element.prototype as { scrollIntoView?: unknown }).scrollIntoView;
  });
});
