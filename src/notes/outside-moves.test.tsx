// Open notes moved or removed outside, directly or with their folder: the tab is paused as
// removed, and nothing is written at the old path until the user chooses "Recreate file".
import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Refusal } from '../records/refusal';
import type { FileChangeEvent } from '../records/types';
import type { FakeApi } from '../test/fake-api';
import { controls, editor, elapse, flush, mountNotesView, noteFile, startNotesTest, type } from '../test/notes-harness';

vi.setConfig({ testTimeout: 30_000 });

const removedTitle = 'This file was removed outside Harrowmere.';
const gone = () => new Refusal('No such file or directory (os error 2)', 'not-found');

let api: FakeApi;

beforeEach(() => {
  api = startNotesTest();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function openPlan() {
  await mountNotesView(api);
  await controls.open('Projects/Plan.md');
  expect(editor().value).toBe('text of Projects/Plan.md');
}

/** Unforced saves of the note: each would write it at its old path. */
const unforcedSaves = () => api.saveFile.mock.calls.filter(([path, , , force]) => path === 'Projects/Plan.md' && !force);

describe('an open note moved or removed outside', () => {
  it.each<[string, FileChangeEvent[]]>([
    ['the note moved to another folder', [
      { kind: 'modified', relativePath: 'Projects/Plan.md' },
      { kind: 'modified', relativePath: 'Archive/Plan.md' },
    ]],
    ['its folder renamed', [
      { kind: 'modified', relativePath: 'Projects' },
      { kind: 'modified', relativePath: 'Projects 2025' },
    ]],
    ['its folder moved to the trash', [{ kind: 'removed', relativePath: 'Projects' }]],
    ['the whole Workspace re-read', [{ kind: 'changed', relativePath: '' }]],
  ])('%s: removed, and no save at the old path until "Recreate file"', async (_name, changes) => {
    await openPlan();
    api.readFile.mockImplementation(async (path: string) => {
      if (path === 'Projects/Plan.md') throw gone();
      return noteFile(path, `text of ${path}`);
    });
    await act(async () => api.emit(...changes));
    await flush();
    expect(screen.getByRole('dialog', { name: removedTitle })).toBeTruthy();
    expect(screen.queryByText('The external change could not be loaded.')).toBeNull();

    type('text of Projects/Plan.md, one key more');
    await elapse(6000);
    expect(unforcedSaves()).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Recreate file' }));
    await flush();
    // A recreate expects nothing at the path, so it never writes over a file that came back.
    expect(api.saveFile).toHaveBeenLastCalledWith('Projects/Plan.md', 'text of Projects/Plan.md, one key more', null, false);
  });

  it('moved away and back with unsaved text: no conflict, and the text saves on what it was typed on', async () => {
    await openPlan();
    type('mine');
    const back = async (path: string) => noteFile(path, `text of ${path}`);
    api.readFile.mockImplementation(async (path: string) => {
      if (path === 'Projects/Plan.md') throw gone();
      return back(path);
    });
    await act(async () => api.emit({ kind: 'modified', relativePath: 'Projects' }, { kind: 'modified', relativePath: 'Away' }));
    await flush();
    expect(screen.getByRole('dialog', { name: removedTitle })).toBeTruthy();
    type('mine, and more');

    api.readFile.mockImplementation(back);
    await act(async () => api.emit({ kind: 'modified', relativePath: 'Away' }, { kind: 'modified', relativePath: 'Projects' }));
    await flush();
    expect(screen.queryByRole('dialog')).toBeNull();
    await elapse(700);
    expect(api.saveFile).toHaveBeenLastCalledWith('Projects/Plan.md', 'mine, and more', 'rev:text of Projects/Plan.md', false);
  });

  it('a save refused because the note is gone pauses the tab as removed', async () => {
    await openPlan();
    api.saveFile.mockRejectedValueOnce(new Refusal('EXTERNAL_CHANGE|This file changed outside Harrowmere.', 'other', 'EXTERNAL_CHANGE'));
    api.readFile.mockRejectedValueOnce(gone());
    type('typed before the move was seen');
    await elapse(700);
    expect(screen.getByRole('dialog', { name: removedTitle })).toBeTruthy();
    await elapse(6000);
    expect(unforcedSaves()).toHaveLength(1);
  });
});
