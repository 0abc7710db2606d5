// Text a tab cannot save: first saves that meet a note made outside, forced and recreating
// saves, read-only turns, failed saves tried again, line ends, the recovery copy that holds such
// text, and the conflict dialog that holds the keyboard.
import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Refusal } from '../records/refusal';
import type { FakeApi } from '../test/fake-api';
import { controls, editor, elapse, flush, mountNotesView, noteFile, removeForGood, startNotesTest, tabNames, type } from '../test/notes-harness';
import type { WorkspaceStoreEngine } from '../store/engine';
import { keeperKey } from './keeping';

vi.setConfig({ testTimeout: 30_000 });

const today = '2024-05-02';
const todayPath = 'Daily/2024/05/2024-05-02.md';
const changedOutside = () => new Refusal('EXTERNAL_CHANGE|This file changed outside Harrowmere.', 'other', 'EXTERNAL_CHANGE');
const exists = () => new Refusal('FILE_EXISTS|A note already exists at this path. It was not overwritten.', 'already-exists', 'FILE_EXISTS');
const diskFull = () => new Refusal('No space left on device (os error 28)', 'os');
const conflictDialog = () => screen.queryByRole('dialog', { name: 'This file changed outside Harrowmere.' });
const keptTexts = (api: FakeApi) => api.keepUnsavedText.mock.calls.map((call) => [call[1], call[2]]);
const status = () => screen.queryByRole('status')?.textContent ?? null;

let api: FakeApi;
let engine: WorkspaceStoreEngine;

beforeEach(() => {
  api = startNotesTest();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('a first save expects no note', () => {
  it('a Daily note made outside before the first save is a conflict holding both texts, and the typed one is kept', async () => {
    engine = await mountNotesView(api);
    api.saveDaily.mockImplementation(async (_date: string, _content: string, expected: string | null) => {
      if (expected === null) throw changedOutside();
      return { relativePath: todayPath, revision: 'r2', recoveryPath: null, deleted: false };
    });
    api.readDaily.mockImplementation(async (date: string) => ({
      date,
      relativePath: todayPath,
      content: 'from the sync tool',
      exists: true,
      revision: 'theirs',
      encoding: 'utf-8',
      writableAsUtf8: true,
      modifiedAtMs: null,
    }));
    type('typed here');
    await elapse(700);
    expect(api.saveDaily).toHaveBeenCalledWith(today, 'typed here', null, false);
    expect(conflictDialog()).toBeTruthy();
    expect(editor().value).toBe('typed here');
    expect(keptTexts(api)).toEqual([[todayPath, 'typed here']]);

    fireEvent.click(screen.getByRole('button', { name: 'Reload external version' }));
    await flush();
    expect(editor().value).toBe('from the sync tool');
    // The user took the other text: the copy of theirs goes.
    expect(api.dropUnsavedText).toHaveBeenCalledTimes(1);
  });

  it('"Recreate file" never writes over a note that came back: that note becomes the conflict', async () => {
    engine = await mountNotesView(api);
    await controls.open('Notes/Plan.md');
    type('mine');
    await removeForGood(api, 'Notes/Plan.md');
    api.saveFile.mockRejectedValueOnce(exists());
    api.readFile.mockImplementation(async (path: string) => noteFile(path, 'came back'));
    fireEvent.click(screen.getByRole('button', { name: 'Recreate file' }));
    await flush();
    expect(api.saveFile).toHaveBeenLastCalledWith('Notes/Plan.md', 'mine', null, false);
    expect(conflictDialog()).toBeTruthy();
    expect(editor().value).toBe('mine');
    fireEvent.click(screen.getByRole('button', { name: 'Reload external version' }));
    await flush();
    expect(editor().value).toBe('came back');
  });

  it('a draft named after a note made outside meets it as a conflict, its text kept', async () => {
    engine = await mountNotesView(api);
    await controls.newDraft();
    type('draft words');
    api.saveFile.mockRejectedValueOnce(exists());
    api.readFile.mockImplementation(async (path: string) => noteFile(path, 'already there'));
    fireEvent.click(screen.getByRole('button', { name: 'Close Untitled' }));
    fireEvent.change(screen.getByLabelText('Draft filename'), { target: { value: 'Ideas' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await flush();
    expect(api.saveFile).toHaveBeenCalledWith('Notes/Ideas.md', 'draft words', null, false);
    expect(tabNames()).toEqual(['Today', 'Ideas • !']);
    expect(conflictDialog()).toBeTruthy();
    expect(editor().value).toBe('draft words');
    expect(keptTexts(api)).toEqual([['Notes/Ideas.md', 'draft words']]);
  });

  it('the Daily template and a linked note made outside since the list was read are used, not refused', async () => {
    engine = await mountNotesView(api);
    api.saveFile.mockRejectedValue(exists());
    api.readFile.mockImplementation(async (path: string) => noteFile(path, path === 'Templates/Daily.md' ? '## Made outside' : 'linked'));
    fireEvent.click(screen.getByRole('button', { name: 'Template' }));
    await flush();
    expect(editor().value).toBe('## Made outside');

    type('## Made outside\n[[Budget]]');
    await elapse(300);
    fireEvent.click(screen.getByText('Document tasks and links'));
    fireEvent.click(screen.getByRole('button', { name: '+ [[Budget]]' }));
    await flush();
    expect(tabNames()[1]).toBe('Budget');
    expect(editor().value).toBe('linked');
  });
});

describe('the other version is kept', () => {
  it('"Keep current version" forces the save and tells where the version it replaced was kept', async () => {
    engine = await mountNotesView(api);
    await controls.open('Notes/Plan.md');
    type('mine');
    api.readFile.mockImplementation(async (path: string) => noteFile(path, 'theirs'));
    await act(async () => api.emit({ kind: 'modified', relativePath: 'Notes/Plan.md' }));
    await flush();
    api.saveFile.mockResolvedValueOnce({
      relativePath: 'Notes/Plan.md',
      revision: 'r',
      recoveryPath: '.harrowmere/recovery/Plan.md.previous-1.bak',
      deleted: false,
    });
    fireEvent.click(screen.getByRole('button', { name: 'Keep current version' }));
    await flush();
    expect(api.saveFile).toHaveBeenLastCalledWith('Notes/Plan.md', 'mine', 'rev:theirs', true);
    expect(status()).toBe('Your version was saved. The other version was kept in .harrowmere/recovery/Plan.md.previous-1.bak.');
    expect(api.dropUnsavedText).toHaveBeenCalled();
  });
});

/** Plan.md with "mine" typed into it, then turned read-only by a byte-order mark another program wrote. */
async function typedThenTurnedReadOnly(): Promise<void> {
  engine = await mountNotesView(api);
  await controls.open('Notes/Plan.md');
  type('mine');
  api.readFile.mockImplementation(async (path: string) => noteFile(path, 'marked', { encoding: 'utf-8-bom', writableAsUtf8: false }));
  await act(async () => api.emit({ kind: 'modified', relativePath: 'Notes/Plan.md' }));
  await flush();
}

describe('a tab turned read-only', () => {
  it('keeps its text: counted as unsaved, kept in recovery, and it says why it takes no keys', async () => {
    await typedThenTurnedReadOnly();
    expect(editor().readOnly).toBe(true);
    expect(editor().value).toBe('mine');
    expect(keptTexts(api)).toEqual([['Notes/Plan.md', 'mine']]);

    fireEvent.keyDown(window, { key: 'Escape' });
    await flush();
    fireEvent.keyDown(editor(), { key: 'x' });
    expect(status()).toContain('What you type here is not taken. This file is open read-only because its encoding is not UTF-8.');
    expect(status()).toContain('Until it is saved, your text is kept in .harrowmere/recovery/Plan.md.unsaved.1.bak.');

    await expect(act(async () => engine.flushBeforeClose('ask'))).resolves.toBe(false);
    expect(engine.getSnapshot().unsavedAtClose).toEqual(['Notes/Plan.md']);
  });
});

describe('a recovery copy another program removed', () => {
  it('the tab names where the native side wrote it again, and ending looks at the copy before relying on it', async () => {
    await typedThenTurnedReadOnly();
    fireEvent.keyDown(window, { key: 'Escape' });
    await flush();
    expect(status()).toContain('Until it is saved, your text is kept in .harrowmere/recovery/Plan.md.unsaved.1.bak.');

    // Its place did not take it again: the native side kept it in its data folder.
    await act(async () => api.emitKeptAgain({ key: keeperKey('Notes/Plan.md'), kept: { path: '/data/recovery/Plan.md.unsaved.2.bak', inWorkspace: false }, error: null }));
    expect(status()).toContain('so until it is saved your text is kept in /data/recovery/Plan.md.unsaved.2.bak.');
    await act(async () => api.emitKeptAgain({ key: keeperKey('Notes/Plan.md'), kept: null, error: 'No space left on device (os error 28)' }));
    expect(status()).toContain('Your text is not kept anywhere else: No space left on device (os error 28)');

    // The copy holds the text already, and is asked for all the same.
    expect(keptTexts(api)).toEqual([['Notes/Plan.md', 'mine']]);
    await expect(act(async () => engine.flushBeforeClose('end'))).resolves.toBe(true);
    expect(keptTexts(api).length).toBeGreaterThan(1);
    expect(new Set(keptTexts(api).map((kept) => kept.join('|')))).toEqual(new Set(['Notes/Plan.md|mine']));
  });
});

describe('line ends', () => {
  it.each([
    ['CRLF', 'one\r\ntwo\r\n', 'one\r\ntwo!\r\n'],
    ['CR', 'one\rtwo\r', 'one\rtwo!\r'],
    ['LF', 'one\ntwo\n', 'one\ntwo!\n'],
  ])('a note with %s line ends keeps them on save', async (_name, onDisk, saved) => {
    engine = await mountNotesView(api);
    api.readFile.mockImplementation(async (path: string) => noteFile(path, onDisk));
    await controls.open('Notes/Plan.md');
    expect(editor().value).toBe('one\ntwo\n');
    type('one\ntwo!\n');
    await elapse(700);
    expect(api.saveFile).toHaveBeenLastCalledWith('Notes/Plan.md', saved, `rev:${onDisk}`, false);
    // The same text coming back from disk is no change.
    api.readFile.mockImplementation(async (path: string) => noteFile(path, saved));
    await act(async () => api.emit({ kind: 'modified', relativePath: 'Notes/Plan.md' }));
    await flush();
    expect(conflictDialog()).toBeNull();
    expect(screen.getByText('Saved')).toBeTruthy();
  });
});

describe('a failed save', () => {
  it('is kept in recovery, tried again with back-off, and "Save failed" goes once it is saved', async () => {
    engine = await mountNotesView(api);
    await controls.open('Notes/Plan.md');
    api.saveFile.mockRejectedValueOnce(diskFull()).mockRejectedValueOnce(diskFull());
    type('no room');
    await elapse(700);
    expect(screen.getByText('Save failed')).toBeTruthy();
    expect(keptTexts(api)).toEqual([['Notes/Plan.md', 'no room']]);
    await elapse(999);
    expect(api.saveFile).toHaveBeenCalledTimes(1);
    await elapse(1);
    expect(api.saveFile).toHaveBeenCalledTimes(2);
    // The second try waits longer.
    await elapse(1999);
    expect(api.saveFile).toHaveBeenCalledTimes(2);
    await elapse(1);
    expect(api.saveFile).toHaveBeenCalledTimes(3);
    expect(screen.getByText('Saved')).toBeTruthy();
    expect(status()).toBeNull();
    expect(api.dropUnsavedText).toHaveBeenCalledTimes(1);
  });

  it('is tried again at once when the Workspace changes', async () => {
    engine = await mountNotesView(api);
    await controls.open('Notes/Plan.md');
    api.saveFile.mockRejectedValueOnce(diskFull());
    type('no room');
    await elapse(700);
    expect(api.saveFile).toHaveBeenCalledTimes(1);
    api.listFiles.mockResolvedValue([{ relativePath: 'Notes/Big.bin', name: 'Big.bin', extension: 'bin', size: 1, modifiedAtMs: null }]);
    await act(async () => controls.store().refreshWorkspaceFiles());
    await flush();
    expect(api.saveFile).toHaveBeenCalledTimes(2);
    expect(screen.getByText('Saved')).toBeTruthy();
  });

  it('of a refused text is not sent again and again', async () => {
    engine = await mountNotesView(api);
    await controls.open('Notes/Plan.md');
    api.saveFile.mockRejectedValue(new Refusal('This text begins with the invisible character U+FEFF.', 'invalid-input'));
    type('\uFEFFmarked');
    await elapse(700);
    await elapse(10_000);
    expect(api.saveFile).toHaveBeenCalledTimes(1);
  });

  it('lets a switch to another Workspace go on once its text is kept, and says where', async () => {
    engine = await mountNotesView(api);
    await controls.open('Notes/Plan.md');
    api.saveFile.mockRejectedValue(new Refusal('Workspace path is not a directory.', 'invalid-input'));
    api.keepUnsavedText.mockResolvedValue({ path: '/data/recovery/Plan.md.unsaved.1.bak', inWorkspace: false });
    type('typed on a drive now gone');
    await elapse(700);
    expect(status()).toContain(
      'The Workspace could not take a recovery copy, so until it is saved your text is kept in /data/recovery/Plan.md.unsaved.1.bak.',
    );
    await act(async () => controls.store().activateWorkspace('/elsewhere', true));
    await flush();
    expect(api.activate).toHaveBeenCalledWith('/elsewhere', true);
    expect(engine.getSnapshot().lastError).toBe(
      'Some text could not be saved in the Workspace left behind; it is kept in recovery copies: Notes/Plan.md in /data/recovery/Plan.md.unsaved.1.bak.',
    );
  });
});

describe('the conflict dialog', () => {
  it('takes the keyboard when it shows, keeps it, and gives it back to the note when put away', async () => {
    engine = await mountNotesView(api);
    await controls.open('Notes/Plan.md');
    editor().focus();
    type('mine');
    api.readFile.mockImplementation(async (path: string) => noteFile(path, 'theirs'));
    await act(async () => api.emit({ kind: 'modified', relativePath: 'Notes/Plan.md' }));
    await flush();
    const dialog = conflictDialog()!;
    expect(document.activeElement).toBe(dialog);
    // The paused tab behind it cannot have the keys back.
    act(() => editor().focus());
    expect(document.activeElement).toBe(dialog);
    fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Keep current version' }));
    fireEvent.keyDown(document.activeElement!, { key: 'Tab' });
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Reload external version' }));

    fireEvent.keyDown(window, { key: 'Escape' });
    await elapse(0);
    expect(conflictDialog()).toBeNull();
    expect(document.activeElement).toBe(editor());
  });
});
