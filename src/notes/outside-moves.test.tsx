// Open notes moved or removed outside, directly or with their folder: once the note stays gone,
// the tab is paused as removed, and nothing is written at the old path until the user chooses
// "Recreate file". A note deleted and written back a moment later was never removed.
import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Refusal } from '../records/refusal';
import type { FileChangeEvent } from '../records/types';
import type { FakeApi } from '../test/fake-api';
import { controls, editor, elapse, flush, mountNotesView, noteFile, startNotesTest, type } from '../test/notes-harness';
import { removalGraceMs } from './removal-grace';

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
    // It may yet come back: the keys still go to the note.
    expect(screen.queryByRole('dialog')).toBeNull();
    await elapse(removalGraceMs);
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

  it.each([
    ['the same text it was based on: no conflict, and the text saves on it', 'text of Projects/Plan.md', null],
    ['another text: the choice between the two', 'text of Projects/Plan.md, edited elsewhere', 'This file changed outside Harrowmere.'],
  ])('shown as removed, then back with %s', async (_name, back, conflict) => {
    await openPlan();
    type('mine');
    api.readFile.mockImplementation(async (path: string) => {
      if (path === 'Projects/Plan.md') throw gone();
      return noteFile(path, `text of ${path}`);
    });
    await act(async () => api.emit({ kind: 'modified', relativePath: 'Projects' }, { kind: 'modified', relativePath: 'Away' }));
    await elapse(removalGraceMs);
    expect(screen.getByRole('dialog', { name: removedTitle })).toBeTruthy();
    type('mine, and more');

    api.readFile.mockImplementation(async (path: string) => noteFile(path, back));
    await act(async () => api.emit({ kind: 'modified', relativePath: 'Away' }, { kind: 'modified', relativePath: 'Projects' }));
    await flush();
    await elapse(700);
    if (conflict) {
      expect(screen.getByRole('dialog', { name: conflict })).toBeTruthy();
      expect(editor().value).toBe('mine, and more');
      expect(unforcedSaves()).toEqual([]);
      return;
    }
    expect(screen.queryByRole('dialog')).toBeNull();
    // The dialog went unanswered: the keys it held go to the note again.
    expect(document.activeElement).toBe(editor());
    expect(api.saveFile).toHaveBeenLastCalledWith('Projects/Plan.md', 'mine, and more', `rev:${back}`, false);
  });

  it("a note found gone waits out its grace without holding back another note's change", async () => {
    await mountNotesView(api);
    await controls.open('Other.md');
    await controls.open('Projects/Plan.md');
    api.readFile.mockImplementation(async (path: string) => {
      if (path === 'Projects/Plan.md') throw gone();
      return noteFile(path, `new text of ${path}`);
    });
    api.readFile.mockClear();
    await act(async () => api.emit({ kind: 'modified', relativePath: 'Projects' }, { kind: 'modified', relativePath: 'Other.md' }));
    await flush();
    expect(api.readFile.mock.calls.map(([path]) => path)).toEqual(['Projects/Plan.md', 'Other.md']);
    await elapse(removalGraceMs);
    expect(screen.getByRole('dialog', { name: removedTitle })).toBeTruthy();
  });

  it('a view closed during the grace looks no more', async () => {
    await openPlan();
    api.readFile.mockRejectedValue(gone());
    await act(async () => api.emit({ kind: 'removed', relativePath: 'Projects/Plan.md' }));
    await flush();
    expect(api.readFile).toHaveBeenLastCalledWith('Projects/Plan.md');
    cleanup();
    api.readFile.mockClear();
    await elapse(removalGraceMs * 3);
    expect(api.readFile).not.toHaveBeenCalled();
  });

  it('deleted again just as the grace ends, and back after: the removal waits until the changes stop', async () => {
    await openPlan();
    let present = false;
    api.readFile.mockImplementation(async (path: string) => {
      if (!present) throw gone();
      return noteFile(path, `text of ${path}`);
    });
    const report = (kind: FileChangeEvent['kind']) => act(async () => api.emit({ kind, relativePath: 'Projects/Plan.md' }));
    await report('removed');
    present = true;
    await report('created');
    await elapse(removalGraceMs - 100);
    present = false;
    await report('removed');
    await elapse(100);
    // Gone at the look the grace ends with, but changed meanwhile: no dialog to take the keys.
    expect(screen.queryByRole('dialog')).toBeNull();
    present = true;
    await report('created');
    await elapse(removalGraceMs);
    expect(screen.queryByRole('dialog')).toBeNull();
    type('typed after it all');
    await elapse(700);
    expect(api.saveFile).toHaveBeenLastCalledWith('Projects/Plan.md', 'typed after it all', 'rev:text of Projects/Plan.md', false);
  });

  it.each([
    ['its removal reported', 'report'],
    ['a save meeting the gap', 'save'],
  ])('deleted and written back a moment later (%s): never paused, and the typing saves on the note that came back', async (_name, how) => {
    await openPlan();
    type('mine');
    let present = false;
    api.readFile.mockImplementation(async (path: string) => {
      if (!present) throw gone();
      return noteFile(path, 'text of Projects/Plan.md', { revision: 'rev:written back' });
    });
    if (how === 'save') {
      api.saveFile.mockRejectedValueOnce(new Refusal('EXTERNAL_CHANGE|This file changed outside Harrowmere.', 'other', 'EXTERNAL_CHANGE'));
      await elapse(700);
    } else {
      await act(async () => api.emit({ kind: 'removed', relativePath: 'Projects/Plan.md' }));
      await flush();
    }
    type('mine, typed on');
    present = true;
    await elapse(removalGraceMs);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(editor().readOnly).toBe(false);
    await elapse(700);
    expect(api.saveFile).toHaveBeenLastCalledWith('Projects/Plan.md', 'mine, typed on', 'rev:written back', false);
    expect(screen.getByText('Saved')).toBeTruthy();
  });

  it('a save refused because the note is gone pauses the tab as removed once it stays gone', async () => {
    await openPlan();
    api.saveFile.mockRejectedValueOnce(new Refusal('EXTERNAL_CHANGE|This file changed outside Harrowmere.', 'other', 'EXTERNAL_CHANGE'));
    api.readFile.mockRejectedValue(gone());
    type('typed before the move was seen');
    await elapse(700);
    expect(screen.queryByRole('dialog')).toBeNull();
    await elapse(removalGraceMs);
    expect(screen.getByRole('dialog', { name: removedTitle })).toBeTruthy();
    await elapse(6000);
    expect(unforcedSaves()).toHaveLength(1);
  });
});
