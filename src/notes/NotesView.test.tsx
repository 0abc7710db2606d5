import { createHash } from 'node:crypto';
import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Refusal } from '../records/refusal';
import { maxInkBytes } from '../ink/size';
import { deferred, snapshot, type FakeApi } from '../test/fake-api';
import { workspace } from '../test/record-fixtures';
import { controls, editor, elapse, flush, mountNotesView, noteFile, removeForGood, startNotesTest, tabNames, type } from '../test/notes-harness';
import type { WorkspaceStoreEngine } from '../store/engine';
import type { NotesViewProps } from './NotesView';
import { inkKeptText } from './saving';

// The real editor, plus a button that hands the view a finished stroke as the drawing layer does.
vi.mock('../editor/NoteEditor', async (importOriginal) => {
  const real = await importOriginal<typeof import('../editor/NoteEditor')>();
  return {
    NoteEditor: (props: import('../editor/NoteEditor').NoteEditorProps) => (
      <>
        <button
          type="button"
          disabled={!props.inkEnabled || !props.ink}
          onClick={() => props.onInkChange([...(props.ink?.strokes ?? []), { id: `s${props.ink?.strokes.length}`, tool: 'pen', color: 'auto', size: 3, points: [1, 2, 0.5] }])}
        >
          Draw a stroke
        </button>
        <real.NoteEditor {...props} />
      </>
    ),
  };
});

// Whole-view renders in jsdom are slow on a loaded machine; none of these tests waits on real time.
vi.setConfig({ testTimeout: 30_000 });

const today = '2024-05-02';

let api: FakeApi;
let engine: WorkspaceStoreEngine;

async function mount(extra: Partial<NotesViewProps> = {}) {
  engine = await mountNotesView(api, extra);
}

beforeEach(() => {
  api = startNotesTest();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('opening and autosave', () => {
  it("opens today's Daily note as Today and saves once after typing without a 700 ms pause", async () => {
    await mount();
    expect(tabNames()).toEqual(['Today']);
    expect(api.readDaily).toHaveBeenCalledWith(today);
    for (const text of ['H', 'Hé', 'Hél', 'Héllo']) {
      type(text);
      await elapse(500);
    }
    expect(api.saveDaily).not.toHaveBeenCalled();
    expect(screen.getByText('Saving…')).toBeTruthy();
    await elapse(700);
    expect(api.saveDaily).toHaveBeenCalledTimes(1);
    expect(api.saveDaily).toHaveBeenCalledWith(today, 'Héllo', null, false);
    expect(screen.getByText('Saved')).toBeTruthy();
  });

  it('saves at least every 5 s while the keys keep coming, each save with the text of its moment', async () => {
    await mount();
    await controls.open('Notes/Plan.md');
    let text = '';
    for (let i = 0; i < 60; i += 1) {
      text += 'k';
      type(text);
      await elapse(200);
    }
    // 12 s of typing with never a 700 ms pause.
    const saved = api.saveFile.mock.calls.map((call) => call[1] as string);
    expect(saved.length).toBeGreaterThanOrEqual(2);
    expect(saved[0].length).toBeLessThanOrEqual(26);
    for (const [i, t] of saved.entries()) expect(t.length).toBeGreaterThan(i === 0 ? 0 : saved[i - 1].length);
    await elapse(700);
    expect(api.saveFile).toHaveBeenLastCalledWith('Notes/Plan.md', text, expect.anything(), false);
  });

  it('activates an already open note under another letter case without reading it again', async () => {
    await mount();
    await controls.open('Notes/Plan.md');
    await controls.open('notes/plan.md');
    expect(tabNames()).toEqual(['Today', 'Plan']);
    expect(api.readFile).toHaveBeenCalledTimes(1);
  });

  it('a save asked while one of the same note is out waits and sends the revision that one brought back', async () => {
    await mount();
    await controls.open('Notes/Plan.md');
    const first = deferred<{ relativePath: string; revision: string; recoveryPath: null; deleted: false }>();
    api.saveFile.mockImplementationOnce(() => first.promise);
    type('one');
    await elapse(700);
    type('one two');
    await elapse(700);
    expect(api.saveFile).toHaveBeenCalledTimes(1);
    await act(async () => first.resolve({ relativePath: 'Notes/Plan.md', revision: 'after-one', recoveryPath: null, deleted: false }));
    await flush();
    expect(api.saveFile).toHaveBeenCalledTimes(2);
    expect(api.saveFile.mock.calls[1]).toEqual(['Notes/Plan.md', 'one two', 'after-one', false]);
  });

  it('opens a note that is not UTF-8 read-only and never saves it', async () => {
    api.readFile.mockImplementationOnce(async (path: string) => noteFile(path, 'x', { encoding: 'utf-16-le', writableAsUtf8: false }));
    await mount();
    await controls.open('Notes/Old.txt');
    expect(screen.getByText('utf-16-le file opened read-only until explicit UTF-8 conversion is supported.')).toBeTruthy();
    expect(screen.getByText(/encoding is not UTF-8/)).toBeTruthy();
    expect(editor().readOnly).toBe(true);
    // A note that cannot be opened is told while this tab stays active, beside its own message.
    api.readFile.mockRejectedValueOnce(new Refusal('Note is not valid UTF-8.', 'invalid-data'));
    await controls.open('Notes/Bad.md');
    expect(screen.getByRole('status').textContent).toBe(
      'utf-16-le file opened read-only until explicit UTF-8 conversion is supported.The file could not be opened.',
    );
    expect(screen.getByRole('status').dataset.tone).toBe('warning');
    fireEvent.click(screen.getByRole('button', { name: 'Close Old' }));
    await flush();
    expect(tabNames()).toEqual(['Today']);
    expect(api.saveFile).not.toHaveBeenCalled();
  });
});

describe('folder moves', () => {
  type Saved = { relativePath: string; revision: string; recoveryPath: null; deleted: false };

  /** Plan.md open, its folder moving, and a save asked after the flush: the store holds it. */
  async function saveHeldByMove() {
    await mount();
    await controls.open('Notes/Plan.md');
    const moved = deferred<string>();
    api.moveFolder.mockReturnValueOnce(moved.promise);
    const first = deferred<Saved>();
    api.saveFile.mockImplementationOnce(() => first.promise);
    let moving!: Promise<string>;
    await act(async () => {
      moving = controls.store().moveFolder('Notes', 'Archive/Notes');
    });
    await flush();
    type('one');
    await elapse(700);
    expect(api.saveFile).not.toHaveBeenCalled();
    await act(async () => moved.resolve('Archive/Notes'));
    await act(async () => moving);
    await flush();
    expect(api.saveFile).toHaveBeenCalledTimes(1);
    expect(api.saveFile.mock.calls[0]).toEqual(['Archive/Notes/Plan.md', 'one', 'rev:text of Notes/Plan.md', false]);
    const answer = (revision: string) => first.resolve({ relativePath: 'Archive/Notes/Plan.md', revision, recoveryPath: null, deleted: false });
    return { answer };
  }

  it("a save out while its folder moves marks the moved tab saved with the text it wrote", async () => {
    const { answer } = await saveHeldByMove();
    expect(tabNames()).toEqual(['Today', 'Plan •']);
    await act(async () => answer('after-move'));
    await flush();
    expect(tabNames()).toEqual(['Today', 'Plan']);
    expect(screen.getByText('Saved')).toBeTruthy();
  });

  it('a later save under the moved path waits for it and sends the revision it brought back', async () => {
    const { answer } = await saveHeldByMove();
    type('one two');
    await elapse(700);
    expect(api.saveFile).toHaveBeenCalledTimes(1);
    await act(async () => answer('after-move'));
    await flush();
    expect(api.saveFile.mock.calls[1]).toEqual(['Archive/Notes/Plan.md', 'one two', 'after-move', false]);
    expect(tabNames()).toEqual(['Today', 'Plan']);
  });
});

describe('undo', () => {
  it('reaches back 100 steps, and an edit empties redo', async () => {
    await mount({ calendarVisible: false });
    fireEvent.click(screen.getByRole('button', { name: 'Toolbar' }));
    for (let i = 1; i <= 103; i += 1) type('x'.repeat(i));
    const undo = screen.getByRole('button', { name: 'Undo' });
    for (let i = 0; i < 101; i += 1) fireEvent.click(undo);
    expect(editor().value).toBe('xxx');
    fireEvent.click(screen.getByRole('button', { name: 'Redo' }));
    expect(editor().value).toBe('xxxx');
    type('edited');
    fireEvent.click(screen.getByRole('button', { name: 'Redo' }));
    expect(editor().value).toBe('edited');
    fireEvent.keyDown(editor(), { key: 'z', ctrlKey: true });
    expect(editor().value).toBe('xxxx');
    fireEvent.keyDown(editor(), { key: 'Z', ctrlKey: true, shiftKey: true });
    expect(editor().value).toBe('edited');
  });
});

describe('outside changes and conflicts', () => {
  it.each([
    ['taken silently by a clean tab', false],
    ['taken with "Reload external version"', true],
  ])('a text from outside is an undo boundary: undo and redo give back whole texts, and undo keeps that text first (%s)', async (_name, conflicted) => {
    await mount();
    await controls.open('Notes/Plan.md');
    type('text of Notes/Plan.md xyz');
    await elapse(700);
    if (conflicted) type('text of Notes/Plan.md xyz!');
    api.readFile.mockImplementation(async (path: string) => noteFile(path, 'Completely new text from outside'));
    await act(async () => api.emit({ kind: 'modified', relativePath: 'Notes/Plan.md' }));
    await flush();
    if (conflicted) fireEvent.click(screen.getByRole('button', { name: 'Reload external version' }));
    await flush();
    expect(editor().value).toBe('Completely new text from outside');
    const before = conflicted ? 'text of Notes/Plan.md xyz!' : 'text of Notes/Plan.md xyz';
    const undo = () => fireEvent.keyDown(editor(), { key: 'z', ctrlKey: true });
    const redo = () => fireEvent.keyDown(editor(), { key: 'y', ctrlKey: true });
    api.saveFile.mockResolvedValueOnce({ relativePath: 'Notes/Plan.md', revision: 'r', recoveryPath: '.harrowmere/recovery/Plan.md.previous-1.bak', deleted: false });
    undo();
    expect(editor().value).toBe(before);
    // Its save writes over the text from outside, which it keeps first, and says where.
    await elapse(700);
    expect(api.saveFile).toHaveBeenLastCalledWith('Notes/Plan.md', before, 'rev:Completely new text from outside', true);
    expect(screen.getByRole('status').textContent).toBe(
      'Undo went back past the version another program wrote. That version was kept in .harrowmere/recovery/Plan.md.previous-1.bak.',
    );
    undo();
    expect(editor().value).toBe(conflicted ? 'text of Notes/Plan.md xyz' : 'text of Notes/Plan.md');
    redo();
    redo();
    expect(editor().value).toBe('Completely new text from outside');
    // Redo gives that text back itself, and saves as any edit does.
    await elapse(700);
    expect(api.saveFile).toHaveBeenLastCalledWith('Notes/Plan.md', 'Completely new text from outside', 'r', false);
    type('Completely new text from outside.');
    undo();
    undo();
    expect(editor().value).toBe(before);
  });

  it('reloads a clean tab silently and asks on a dirty one; keeping the text forces the save', async () => {
    await mount();
    await controls.open('Notes/Plan.md');
    api.readFile.mockImplementation(async (path: string) => noteFile(path, 'from outside'));
    await act(async () => api.emit({ kind: 'modified', relativePath: 'Notes/Plan.md' }));
    await flush();
    expect(editor().value).toBe('from outside');
    expect(screen.queryByRole('dialog')).toBeNull();

    type('mine');
    api.readFile.mockImplementation(async (path: string) => noteFile(path, 'outside again'));
    await act(async () => api.emit({ kind: 'modified', relativePath: 'Notes/Plan.md' }));
    await flush();
    expect(screen.getByRole('dialog', { name: 'This file changed outside Harrowmere.' })).toBeTruthy();
    expect(tabNames()).toEqual(['Today', 'Plan • !']);
    await elapse(2000);
    expect(api.saveFile).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Keep current version' }));
    await flush();
    expect(api.saveFile).toHaveBeenLastCalledWith('Notes/Plan.md', 'mine', 'rev:outside again', true);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('takes a burst of outside changes to notes that are not open in one go, and still reloads the open one', async () => {
    const errors = vi.spyOn(console, 'error');
    await mount();
    await controls.open('Notes/Plan.md');
    api.readFile.mockImplementation(async (path: string) => noteFile(path, 'from outside'));
    await act(async () => {
      for (let i = 0; i < 300; i += 1) api.emit({ kind: 'created', relativePath: `Notes/copied-${i}.md` });
      api.emit({ kind: 'modified', relativePath: 'Notes/Plan.md' });
    });
    await flush();
    expect(editor().value).toBe('from outside');
    expect(engine.getSnapshot().externalChange).toBeNull();
    expect(errors.mock.calls.filter((call) => String(call[0]).includes('Maximum update depth'))).toEqual([]);
    errors.mockRestore();
  });

  it('applies a change to the tab as it is when the read ends: typing meanwhile gives a conflict', async () => {
    await mount();
    await controls.open('Notes/Plan.md');
    const read = deferred<ReturnType<typeof noteFile>>();
    api.readFile.mockImplementationOnce(() => read.promise);
    await act(async () => api.emit({ kind: 'modified', relativePath: 'Notes/Plan.md' }));
    type('typed during the read');
    await act(async () => read.resolve(noteFile('Notes/Plan.md', 'outside')));
    await flush();
    expect(editor().value).toBe('typed during the read');
    expect(screen.getByRole('dialog', { name: 'This file changed outside Harrowmere.' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Reload external version' }));
    await flush();
    expect(editor().value).toBe('outside');
  });

  it('saving the current version as a copy tells the copy as done, and a copy refused as a warning', async () => {
    await mount();
    await controls.open('Notes/Plan.md');
    api.saveFile.mockRejectedValue(new Refusal('EXTERNAL_CHANGE|This file changed outside Harrowmere.', 'other', 'EXTERNAL_CHANGE'));
    type('mine');
    await elapse(700);
    api.saveFileCopy.mockRejectedValueOnce(new Refusal('disk full', 'os'));
    fireEvent.click(screen.getByRole('button', { name: 'Save current version as a copy' }));
    await flush();
    expect(screen.getByRole('status').textContent).toContain('Copy could not be saved.');
    expect(screen.getByRole('status').dataset.tone).toBe('warning');
    fireEvent.click(screen.getByRole('button', { name: 'Save current version as a copy' }));
    await flush();
    expect(screen.getByRole('status').textContent).toBe('Current version saved as Notes/Plan.md copy.');
    expect(screen.getByRole('status').dataset.tone).toBe('success');
  });

  it('a refused save raises the conflict with the disk text; a removed file offers Close note, which refuses while dirty', async () => {
    await mount();
    await controls.open('Notes/Plan.md');
    api.saveFile.mockRejectedValueOnce(new Refusal('EXTERNAL_CHANGE|This file changed outside Harrowmere.', 'other', 'EXTERNAL_CHANGE'));
    type('mine');
    await elapse(700);
    // Paused by the conflict: no save runs, and the tab says so.
    expect(screen.getByText('Not saved')).toBeTruthy();
    expect(screen.getByRole('dialog', { name: 'This file changed outside Harrowmere.' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Reload external version' }));
    await flush();
    expect(editor().value).toBe('text of Notes/Plan.md');

    type('unsaved');
    await removeForGood(api, 'Notes/Plan.md');
    expect(screen.getByRole('dialog', { name: 'This file was removed outside Harrowmere.' })).toBeTruthy();
    // Keys typed after the removal still reach the tab.
    expect(editor().readOnly).toBe(false);
    type('unsaved, more');
    fireEvent.click(screen.getByRole('button', { name: 'Close note' }));
    await flush();
    expect(screen.getByRole('status').textContent).toBe(
      'Resolve the external conflict in Notes/Plan.md before continuing. Until it is saved, your text is kept in .harrowmere/recovery/Plan.md.unsaved.1.bak.',
    );
    expect(screen.getByRole('status').dataset.tone).toBe('warning');
    fireEvent.click(screen.getByRole('button', { name: 'Recreate file' }));
    await flush();
    // A removed note is written anew only where nothing came back: it expects no file there.
    expect(api.saveFile).toHaveBeenLastCalledWith('Notes/Plan.md', 'unsaved, more', null, false);
    // The notice had the conflict for its cause.
    expect(screen.queryByRole('status')).toBeNull();
    expect(screen.getByText('Saved')).toBeTruthy();
  });
});

describe('after a restore, merge or import', () => {
  const todayPath = 'Daily/2024/05/2024-05-02.md';
  const entry = (relativePath: string) => ({ relativePath, name: relativePath.split('/').pop()!, extension: 'md', size: 1, modifiedAtMs: null });

  // Today's note and Notes/Plan.md are restored with other texts; Notes/Gone.md goes to recovery.
  it.each([false, true])('every open tab whose note it changed is brought up to date (typing unsaved: %s)', async (dirty) => {
    api.listFiles.mockResolvedValue([entry('Notes/Plan.md'), entry('Notes/Gone.md')]);
    await mount();
    for (const path of ['Notes/Gone.md', 'Notes/Plan.md', todayPath]) {
      await controls.open(path);
      if (dirty) type(`mine in ${path}`);
    }

    api.loadSnapshot.mockResolvedValue(snapshot({ data: workspace({ dailyNotes: { [today]: 'restored day' } }), dailyRevisions: { [today]: 'rev:restored day' } }));
    api.listFiles.mockResolvedValue([entry('Notes/Plan.md'), entry(todayPath)]);
    api.readDaily.mockImplementation(async (date: string) => ({ date, relativePath: todayPath, content: 'restored day', exists: true, revision: 'rev:restored day', encoding: 'utf-8', writableAsUtf8: true, modifiedAtMs: null }));
    api.readFile.mockImplementation(async (path: string) => noteFile(path, 'restored plan'));
    await act(async () => {
      await engine.operations.restoreData(workspace({ dailyNotes: { [today]: 'restored day' } }));
    });
    await flush();
    await elapse(2000);
    // Nothing typed before the restore went over what it restored.
    expect(api.saveDaily).not.toHaveBeenCalled();
    expect(api.saveFile).not.toHaveBeenCalled();

    for (const [path, restored] of [[todayPath, 'restored day'], ['Notes/Plan.md', 'restored plan']]) {
      await controls.open(path);
      expect(editor().value).toBe(dirty ? `mine in ${path}` : restored);
      expect(screen.queryByRole('dialog', { name: 'This file changed outside Harrowmere.' }) !== null).toBe(dirty);
    }
    await controls.open('Notes/Gone.md');
    expect(editor().value).toBe(dirty ? 'mine in Notes/Gone.md' : 'text of Notes/Gone.md');
    // The restore moved it to recovery; nothing outside removed it, and a later report of the
    // same removal by the watcher does not say otherwise.
    await removeForGood(api, 'Notes/Gone.md');
    const dialog = screen.getByRole('dialog', { name: 'Replace from backup moved this note to the recovery folder.' });
    expect(dialog.textContent).toContain('Its earlier text is kept in the recovery folder.');
  });
});

describe('closing and flushing', () => {
  it('closing activates the right neighbour, or the left one, and saves first', async () => {
    await mount();
    await controls.open('Notes/A.md');
    await controls.open('Notes/B.md');
    fireEvent.click(screen.getByRole('tab', { name: 'A' }));
    type('last words');
    fireEvent.click(screen.getByRole('button', { name: 'Close A' }));
    await flush();
    expect(api.saveFile).toHaveBeenCalledWith('Notes/A.md', 'last words', 'rev:text of Notes/A.md', false);
    expect(screen.getByRole('tab', { selected: true }).textContent).toBe('B');
    fireEvent.click(screen.getByRole('button', { name: 'Close B' }));
    fireEvent.click(screen.getByRole('button', { name: 'Close Today' }));
    await flush();
    expect(screen.getByText('Select a document, search the Workspace, or create a new Markdown file.')).toBeTruthy();
  });

  it('a flush saves every tab it can, then reports the first failure; a draft with only a drawing counts as unsaved', async () => {
    await mount();
    await controls.newDraft();
    fireEvent.click(screen.getByRole('button', { name: 'Draw a stroke' }));
    await controls.open('Notes/Later.md');
    type('later words');
    const result = await act(async () => engine.operations.flushAllEditors().then(() => 'done', (error: unknown) => String(error)));
    expect(result).toContain('Name, discard, or cancel the untitled draft before continuing.');
    expect(api.saveFile).toHaveBeenCalledWith('Notes/Later.md', 'later words', expect.anything(), false);
  });
});

describe('notices', () => {
  it('a notice goes with the next edit or tab change; a drawing that cannot be read stays told of, with drawing off', async () => {
    api.readInk.mockImplementation(async (path: string) => (path === 'Notes/Sketch.md' ? '{"not":"a drawing"}' : null));
    await mount();
    await controls.open('Notes/Plan.md');
    fireEvent.keyDown(window, { key: 'F2' });
    fireEvent.change(screen.getByLabelText('Note filename'), { target: { value: 'Plans' } });
    fireEvent.keyDown(screen.getByLabelText('Note filename'), { key: 'Enter' });
    await flush();
    expect(screen.getByRole('status').textContent).toBe('Note renamed.');
    expect(screen.getByRole('status').dataset.tone).toBe('success');
    type('later');
    expect(screen.queryByRole('status')).toBeNull();
    fireEvent.keyDown(window, { key: 'F2' });
    fireEvent.change(screen.getByLabelText('Note filename'), { target: { value: 'Plan' } });
    fireEvent.keyDown(screen.getByLabelText('Note filename'), { key: 'Enter' });
    await flush();
    expect(screen.getByRole('status').textContent).toBe('Note renamed.');
    expect(screen.getByRole('status').dataset.tone).toBe('success');
    fireEvent.click(screen.getByRole('tab', { name: 'Today' }));
    expect(screen.queryByRole('status')).toBeNull();
    fireEvent.click(screen.getByRole('tab', { name: /^Plan/ }));

    const unreadable = "This note's drawing file could not be read. It was left untouched and drawing is off for this note.";
    await controls.open('Notes/Sketch.md');
    expect(screen.getByRole('status').textContent).toBe(unreadable);
    type('typed in the sketch');
    await elapse(700);
    expect(screen.getByRole('status').textContent).toBe(unreadable);
    const ink = screen.getByRole('button', { name: 'Ink' });
    expect([ink.getAttribute('aria-pressed'), (ink as HTMLButtonElement).disabled]).toEqual(['false', true]);
    fireEvent.click(screen.getByRole('tab', { name: /^Plan/ }));
    expect(screen.getByRole('button', { name: 'Ink' })).toHaveProperty('disabled', false);
  });
});

describe('a link in the tasks and links', () => {
  it('whose note cannot be created tells why, and creates and opens it when it can', async () => {
    await mount();
    type('See [[Ideas]]');
    await elapse(700);
    fireEvent.click(screen.getByText('Document tasks and links'));
    api.saveFile.mockRejectedValueOnce(new Refusal('Permission denied (os error 13)', 'os'));
    fireEvent.click(screen.getByRole('button', { name: '+ [[Ideas]]' }));
    await flush();
    expect(screen.getByRole('status').textContent).toBe('The note for [[Ideas]] could not be created: Permission denied (os error 13)');
    expect(tabNames()).toEqual(['Today']);

    fireEvent.click(screen.getByRole('button', { name: '+ [[Ideas]]' }));
    await flush();
    expect(api.saveFile).toHaveBeenLastCalledWith('Notes/Ideas.md', '', null, false);
    expect(tabNames()).toEqual(['Today', 'Ideas']);
  });
});

describe('closing the window', () => {
  it('keeps the window open and names the notes whose text is not on disk; Close anyway closes', async () => {
    await mount();
    const closeWindow = vi.fn();
    (engine.env as { closeWindow?: () => void }).closeWindow = closeWindow;
    await controls.newDraft();
    type('never named');
    await controls.open('Notes/Gone.md');
    type('typed before it went');
    await removeForGood(api, 'Notes/Gone.md');
    api.saveFile.mockImplementation(async (path: string) => {
      if (path === 'Notes/Full.md') throw 'No space left on device (os error 28)';
      return { relativePath: path, revision: 'r2', recoveryPath: null, deleted: false };
    });
    await controls.open('Notes/Full.md');
    type('no room for this');
    await controls.open('Notes/Fine.md');
    type('this one saves');

    const answer = await act(async () => engine.flushBeforeClose('ask'));
    expect(answer).toBe(false);
    expect(api.saveFile).toHaveBeenCalledWith('Notes/Fine.md', 'this one saves', expect.anything(), false);
    expect(engine.getSnapshot().unsavedAtClose).toEqual(['Untitled draft', 'Notes/Gone.md', 'Notes/Full.md']);
    // The question is the window's: no draft's name field opens under it.
    expect(screen.queryByLabelText('Note filename')).toBeNull();
    // What no save could take was kept from the moment it could not be saved; the draft is asked about.
    expect(api.keepUnsavedText.mock.calls.map((call) => call.slice(1))).toEqual([
      ['Notes/Gone.md', 'typed before it went'],
      ['Notes/Full.md', 'no room for this'],
    ]);

    await act(async () => engine.operations.closeAnyway());
    await flush();
    expect(closeWindow).toHaveBeenCalledTimes(1);
    expect(engine.getSnapshot().unsavedAtClose).toBeNull();
    // The user let the texts go: so go their copies.
    expect(api.dropUnsavedText).toHaveBeenCalledTimes(2);
    await expect(act(async () => engine.flushBeforeClose('ask'))).resolves.toBe(true);
  });

  it('told to end, keeps each text that no save takes in a recovery copy, then closes', async () => {
    await mount();
    await controls.newDraft();
    type('never named');
    await controls.open('Notes/Plan.md');
    type('mine');
    api.readFile.mockImplementation(async (path: string) => noteFile(path, 'theirs'));
    await act(async () => api.emit({ kind: 'modified', relativePath: 'Notes/Plan.md' }));
    await flush();
    await controls.open('Notes/Full.md');
    api.saveFile.mockRejectedValue('No space left on device (os error 28)');
    type('no room for this');

    // The conflict was kept when it arose: the end need not wait for the page to keep it.
    expect(api.keepUnsavedText.mock.calls.map((call) => call.slice(1))).toEqual([['Notes/Plan.md', 'mine']]);
    await expect(act(async () => engine.flushBeforeClose('end'))).resolves.toBe(true);
    expect(api.keepUnsavedText.mock.calls.map((call) => call.slice(1))).toEqual([
      ['Notes/Plan.md', 'mine'],
      [null, 'never named'],
      // Kept already, and looked at once more before the end relies on it.
      ['Notes/Plan.md', 'mine'],
      // Kept as its save failed during the close, and looked at likewise.
      ['Notes/Full.md', 'no room for this'],
      ['Notes/Full.md', 'no room for this'],
    ]);
    expect(engine.getSnapshot().unsavedAtClose).toBeNull();
  });

  it('told to end with text it can keep nowhere, stays open and says so', async () => {
    await mount();
    await controls.open('Notes/Full.md');
    api.saveFile.mockRejectedValue('No space left on device (os error 28)');
    api.keepUnsavedText.mockRejectedValue('The text could not be kept in a recovery copy.');
    type('no room anywhere');
    await act(async () => elapse(700));
    expect(screen.getByRole('status').textContent).toContain('Your text is not kept anywhere else: The text could not be kept in a recovery copy.');

    await expect(act(async () => engine.flushBeforeClose('end'))).resolves.toBe(false);
    expect(engine.getSnapshot().unkeptAtEnd).toEqual(['Notes/Full.md: The text could not be kept in a recovery copy.']);
  });
});

describe('drafts, renaming and removal', () => {
  it('names a draft from the close dialog; text typed while it is created stays dirty and saves under the new path', async () => {
    await mount();
    await controls.newDraft();
    expect(tabNames()).toEqual(['Today', 'Untitled']);
    type('first');
    await elapse(5000);
    expect(api.saveFile).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Close Untitled' }));
    const created = deferred<{ relativePath: string; revision: string; recoveryPath: null; deleted: false }>();
    api.saveFile.mockImplementationOnce(() => created.promise);
    fireEvent.change(screen.getByLabelText('Draft filename'), { target: { value: 'Ideas' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await flush();
    expect(api.saveFile).toHaveBeenCalledWith('Notes/Ideas.md', 'first', null, false);
    type('first and more');
    await act(async () => created.resolve({ relativePath: 'Notes/Ideas.md', revision: 'r1', recoveryPath: null, deleted: false }));
    await flush();
    // Saving from the close dialog renamed nothing the user knows of.
    expect(screen.queryByRole('status')).toBeNull();
    expect(tabNames()).toEqual(['Today', 'Ideas •']);
    await elapse(700);
    expect(api.saveFile).toHaveBeenLastCalledWith('Notes/Ideas.md', 'first and more', 'r1', false);
  });

  it('refuses bad names in the field, renames with the native command and moves the revision along', async () => {
    api.listFiles.mockResolvedValue([{ relativePath: 'Notes/Taken.md', modifiedAtMs: null, size: 1 }] as never);
    await mount();
    await controls.open('Notes/Plan.md');
    fireEvent.keyDown(window, { key: 'F2' });
    const field = screen.getByLabelText('Note filename') as HTMLInputElement;
    expect(field.value).toBe('Plan');
    for (const [name, message] of [
      ['a:b', 'This filename contains characters Windows cannot use.'],
      ['taken', 'A note with this name already exists.'],
    ]) {
      fireEvent.change(field, { target: { value: name } });
      fireEvent.keyDown(field, { key: 'Enter' });
      await flush();
      expect(screen.getAllByText(message).length).toBeGreaterThan(0);
    }
    fireEvent.change(field, { target: { value: ' plan ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await flush();
    expect(api.renameFile).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: 'F2' });
    fireEvent.change(screen.getByLabelText('Note filename'), { target: { value: 'Roadmap' } });
    fireEvent.keyDown(screen.getByLabelText('Note filename'), { key: 'Enter' });
    await flush();
    expect(api.renameFile).toHaveBeenCalledWith('Notes/Plan.md', 'Notes/Roadmap.md');
    expect(tabNames()).toEqual(['Today', 'Roadmap']);
    type('after rename');
    await elapse(700);
    expect(api.saveFile).toHaveBeenLastCalledWith('Notes/Roadmap.md', 'after rename', 'rev:text of Notes/Plan.md', false);
  });

  it('removes a note only after OK, saving it and its drawing first', async () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    await mount();
    await controls.open('Notes/Plan.md');
    type('last');
    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    await flush();
    expect(confirm).toHaveBeenCalledWith('Move Notes/Plan.md to Workspace recovery?');
    expect(api.deleteFile).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    await flush();
    expect(api.saveFile).toHaveBeenCalledWith('Notes/Plan.md', 'last', expect.anything(), false);
    expect(api.deleteFile).toHaveBeenCalledWith('Notes/Plan.md');
    expect(screen.getByRole('status').textContent).toBe('Note moved to recovery: .harrowmere/recovery/x');
    expect(screen.getByRole('status').dataset.tone).toBe('success');
    expect(tabNames()).toEqual(['Today']);
  });
});

describe('drawings', () => {
  function draw() {
    fireEvent.click(screen.getByRole('button', { name: 'Draw a stroke' }));
  }

  it('saves a drawing 700 ms after the last stroke, and removing every stroke removes the file', async () => {
    await mount();
    await controls.open('Notes/Plan.md');
    fireEvent.click(screen.getByRole('button', { name: 'Ink' }));
    draw();
    draw();
    await elapse(700);
    expect(api.saveInk).toHaveBeenCalledTimes(1);
    const [, first, none] = api.saveInk.mock.calls[0];
    expect(JSON.parse(first as string).strokes).toHaveLength(2);
    // No drawing file was there: the save says so, and the next one names what it wrote.
    expect(none).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Undo drawing' }));
    fireEvent.click(screen.getByRole('button', { name: 'Undo drawing' }));
    await elapse(700);
    expect(api.saveInk).toHaveBeenLastCalledWith('Notes/Plan.md', null, `rev-${(first as string).length}`);
  });

  it("a save names the drawing file's version it drew over, and says where another program's version was kept", async () => {
    const stroke = { id: 'a', tool: 'pen', color: 'auto', size: 3, points: [1, 2, 0.5] };
    // Characters of two and three bytes: the revision is of the UTF-8 bytes, not of the text's code units.
    const read = JSON.stringify({ format: 'harrowmere-ink', version: 1, unit: 28, strokes: [stroke], note: 'Grüße 日本' });
    api.readInk.mockResolvedValue(read);
    const kept = '.harrowmere/recovery/Plan.md.ink.json.previous-1-2-3.bak';
    api.saveInk.mockResolvedValueOnce({ relativePath: '', revision: 'r2', recoveryPath: kept, deleted: false });
    await mount();
    await controls.open('Notes/Plan.md');
    fireEvent.click(screen.getByRole('button', { name: 'Ink' }));
    draw();
    await elapse(700);
    expect(api.saveInk.mock.calls[0][2]).toBe(createHash('sha256').update(read, 'utf8').digest('hex'));
    expect(screen.getByRole('status').textContent).toBe(inkKeptText(kept));
    draw();
    await elapse(700);
    expect(api.saveInk.mock.calls[1][2]).toBe('r2');
  });

  it('writes no drawing for a note removed outside, and removal writes the drawing before the note goes', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    await mount();
    await controls.open('Notes/Gone.md');
    draw();
    await removeForGood(api, 'Notes/Gone.md');
    await elapse(2000);
    expect(api.saveInk).not.toHaveBeenCalled();

    await controls.open('Notes/Plan.md');
    const order: string[] = [];
    api.saveInk.mockImplementation(async () => (order.push('ink'), { relativePath: '', revision: 'r', recoveryPath: null, deleted: false }));
    api.deleteFile.mockImplementation(async () => (order.push('delete'), '.harrowmere/recovery/Plan.md'));
    draw();
    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    await flush();
    expect(order).toEqual(['ink', 'delete']);
    await elapse(2000);
    expect(order).toEqual(['ink', 'delete']);
  });

  it.each([
    [
      'too large to open',
      () =>
        Promise.reject(
          new Refusal("INK_TOO_LARGE|This note's drawing file is 76.2 MB, larger than the 8 MB a drawing may be.", 'invalid-data', 'INK_TOO_LARGE'),
        ),
      "This note's drawing file is 76.2 MB, larger than the 8 MB a drawing may be. It was left untouched and drawing is off for this note.",
    ],
    [
      'not a drawing',
      () => Promise.resolve('{"format":"other"}'),
      "This note's drawing file could not be read. It was left untouched and drawing is off for this note.",
    ],
  ])('a drawing file %s is named, drawing stays off and nothing is written over it', async (_case, answer, notice) => {
    api.readInk.mockImplementation(answer);
    await mount();
    await controls.open('Notes/Plan.md');
    expect(screen.getByRole('status').textContent).toBe(notice);
    expect(screen.getByRole('button', { name: 'Draw a stroke' })).toHaveProperty('disabled', true);
    // The ink tools show drawing as off for this tab, and cannot be turned on.
    expect(screen.getByRole('button', { name: 'Ink' })).toHaveProperty('disabled', true);
    type('text typed beside it');
    expect(screen.getByRole('status').textContent).toBe(notice);
    fireEvent.click(screen.getByRole('button', { name: 'Close Plan' }));
    await elapse(2000);
    expect(api.saveFile).toHaveBeenCalled();
    expect(api.saveInk).not.toHaveBeenCalled();
  });

  it('a stroke that would take the drawing past the size limit is not added, is told, and earlier strokes stay', async () => {
    // A drawing 30 bytes under the limit: the next stroke cannot fit.
    const base = { format: 'harrowmere-ink', version: 1, unit: 28 };
    const earlier = { id: 'big', tool: 'pen', color: 'auto', size: 3, points: [1, 2, 0.5], pad: '' };
    const bytes = (text: string) => new TextEncoder().encode(text).length;
    earlier.pad = 'x'.repeat(maxInkBytes - 30 - bytes(JSON.stringify({ ...base, strokes: [earlier] })));
    const stored = JSON.stringify({ ...base, strokes: [earlier] });
    expect(bytes(stored)).toBe(maxInkBytes - 30);
    api.readInk.mockResolvedValue(stored);
    await mount();
    await controls.open('Notes/Plan.md');
    // The drawing is taken once its revision is known, which takes a moment at this size.
    await vi.waitFor(() => expect(screen.getByRole('button', { name: 'Draw a stroke' })).toHaveProperty('disabled', false));
    fireEvent.click(screen.getByRole('button', { name: 'Ink' }));
    draw();
    expect(screen.getByRole('status').textContent).toMatch(
      /^This stroke was not added: the drawing would be 8\.0000\d+ MB, larger than the 8 MB a drawing may be\. Earlier strokes are kept\.$/,
    );
    await elapse(2000);
    expect(api.saveInk).not.toHaveBeenCalled();
    // Undo has no refused stroke to take back: the drawing is the one stored.
    fireEvent.click(screen.getByRole('button', { name: 'Undo drawing' }));
    await elapse(2000);
    expect(api.saveInk).not.toHaveBeenCalled();
  });

  it("a draft's drawing is written only once the draft is named, under the new note's path", async () => {
    await mount();
    await controls.newDraft();
    draw();
    await elapse(2000);
    expect(api.saveInk).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Close Untitled' }));
    fireEvent.change(screen.getByLabelText('Draft filename'), { target: { value: 'Sketch' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await flush();
    expect(api.saveInk).toHaveBeenCalledWith('Notes/Sketch.md', expect.stringContaining('"strokes":[{'), null);
  });
});

describe('import and template', () => {
  function choose(file: File) {
    fireEvent.change(screen.getByTestId('note-import-input'), { target: { files: [file] } });
  }

  it('refuses binary text, asks before replacing text, strips a byte-order mark, and undoes', async () => {
    await mount();
    choose(new File(['ab\u0000cd'], 'x.txt', { type: 'text/plain' }));
    await flush();
    expect(screen.getByRole('status').textContent).toBe('This file appears to contain binary data and was rejected.');
    type('old');
    choose(new File(['\uFEFFimported'], 'in.md'));
    await flush();
    fireEvent.click(screen.getByRole('button', { name: 'Replace note' }));
    expect(editor().value).toBe('imported');
    expect(screen.getByRole('status').textContent).toContain('in.md replaced the current note.');
    expect(screen.getByRole('status').dataset.tone).toBe('success');
    fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
    expect(editor().value).toBe('old');
    expect(screen.getByRole('status').textContent).toContain('Previous note content restored.');
    expect(screen.getByRole('status').dataset.tone).toBe('success');
  });

  it("takes the import's Undo link away once a text from outside replaced the note: it would throw that text away", async () => {
    await mount();
    await controls.open('Notes/Plan.md');
    choose(new File(['imported'], 'in.md'));
    await flush();
    fireEvent.click(screen.getByRole('button', { name: 'Replace note' }));
    await elapse(700);
    expect(screen.getByRole('button', { name: 'Undo' })).toBeTruthy();
    api.readFile.mockImplementation(async (path: string) => noteFile(path, 'from the phone'));
    await act(async () => api.emit({ kind: 'modified', relativePath: 'Notes/Plan.md' }));
    await flush();
    expect(editor().value).toBe('from the phone');
    expect(screen.queryByRole('button', { name: 'Undo' })).toBeNull();
  });

  it('offers Undo for an import that follows another notice', async () => {
    await mount();
    type('old');
    choose(new File(['ab\u0000cd'], 'x.txt', { type: 'text/plain' }));
    await flush();
    expect(screen.getByRole('status').textContent).toBe('This file appears to contain binary data and was rejected.');
    choose(new File(['imported'], 'in.md'));
    await flush();
    fireEvent.click(screen.getByRole('button', { name: 'Replace note' }));
    expect(screen.getByRole('status').textContent).toContain('in.md replaced the current note.');
    fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
    expect(editor().value).toBe('old');
  });

  it('fills the Daily note that asked for the template, even when another tab is active by then', async () => {
    await mount();
    const template = deferred<ReturnType<typeof noteFile>>();
    api.readFile.mockImplementationOnce(() => template.promise);
    fireEvent.click(screen.getByRole('button', { name: 'Template' }));
    await flush();
    await controls.open('Notes/Other.md');
    await act(async () => template.resolve(noteFile('Templates/Daily.md', '## Focus')));
    await flush();
    expect(editor().value).toBe('text of Notes/Other.md');
    fireEvent.click(screen.getByRole('tab', { name: /^Today/ }));
    expect(editor().value).toBe('## Focus');
  });

  it('leaves the caret at the end of the template, where the user goes on typing', async () => {
    await mount();
    const template = '## Focus\n\n- [ ] ';
    api.readFile.mockResolvedValueOnce(noteFile('Templates/Daily.md', template));
    fireEvent.click(screen.getByRole('button', { name: 'Template' }));
    await flush();
    await elapse(100);
    expect(document.activeElement).toBe(editor());
    expect([editor().selectionStart, editor().selectionEnd]).toEqual([template.length, template.length]);
  });
});

describe('links of the tasks-and-links panel', () => {
  it('creates and opens the note of an unresolved link, and tells a link the path rules refuse', async () => {
    await mount();
    type('See [[Budget]] and [[../../etc/passwd]]');
    await elapse(300);
    fireEvent.click(screen.getByText('Document tasks and links'));
    fireEvent.click(screen.getByRole('button', { name: '+ [[Budget]]' }));
    await flush();
    expect(api.saveFile).toHaveBeenCalledWith('Notes/Budget.md', '', null, false);
    expect(tabNames()).toEqual(['Today •', 'Budget']);

    fireEvent.click(screen.getByRole('tab', { name: /^Today/ }));
    await elapse(300);
    fireEvent.click(screen.getByText('Document tasks and links'));
    const refusal = 'Parent traversal and path prefixes are not allowed.';
    api.saveFile.mockRejectedValueOnce(new Refusal(refusal, 'permission-denied'));
    fireEvent.click(screen.getByRole('button', { name: '+ [[../../etc/passwd]]' }));
    await flush();
    expect(screen.getByRole('status').textContent).toBe(`The note for [[../../etc/passwd]] could not be created: ${refusal}`);
    expect(tabNames()).toEqual(['Today •', 'Budget']);
  });
});

describe('Calendar', () => {
  it('opens another day and moves across months from a greyed cell', async () => {
    api.listFiles.mockResolvedValue([{ relativePath: 'Daily/2024/05/2024-05-01.md', modifiedAtMs: null, size: 1 }] as never);
    await mount();
    const card = screen.getByTestId('daily-calendar-card');
    expect(within(card).getByText('May 2024')).toBeTruthy();
    expect(within(within(card).getByRole('button', { name: '2024-05-01' })).getByTestId('daily-dot')).toBeTruthy();
    fireEvent.click(within(card).getByRole('button', { name: '2024-06-01' }));
    await flush();
    expect(within(card).getByText('June 2024')).toBeTruthy();
    expect(api.readDaily).toHaveBeenLastCalledWith('2024-06-01');
    expect(tabNames()).toEqual(['Today', 'Jun 1']);
    fireEvent.click(within(card).getByRole('button', { name: 'Previous month' }));
    fireEvent.click(within(card).getByRole('button', { name: 'Previous month' }));
    expect(within(card).getByText('April 2024')).toBeTruthy();
  });
});

describe('midnight', () => {
  it('moves Today, the Calendar and the tab titles to the new date, and Today opens the new day at once', async () => {
    vi.setSystemTime(new Date(2024, 4, 2, 23, 59, 58));
    await mount();
    const card = screen.getByTestId('daily-calendar-card');
    const dayCell = (date: string) => within(card).getByRole('button', { name: date });
    expect(tabNames()).toEqual(['Today']);
    expect(dayCell('2024-05-02').getAttribute('aria-pressed')).toBe('true');

    await elapse(3000);
    expect(tabNames()).toEqual(['May 2']);
    // The new day is marked as today (bold with a ring) while the old one stays selected.
    expect(dayCell('2024-05-03').className).toContain('ring-1');
    expect(dayCell('2024-05-02').className).not.toContain('ring-1');

    fireEvent.click(within(card).getByRole('button', { name: 'Today' }));
    await flush();
    expect(api.readDaily).toHaveBeenLastCalledWith('2024-05-03');
    expect(tabNames()).toEqual(['May 2', 'Today']);
    expect(dayCell('2024-05-03').getAttribute('aria-pressed')).toBe('true');
  });
});

describe('focus after opening', () => {
  const focused = () => document.activeElement === editor();
  const nextFrame = () => elapse(100);

  it('puts the caret in the text after a new draft, an opened note, the Calendar and a named draft', async () => {
    await mount();
    await controls.newDraft();
    await nextFrame();
    expect(focused()).toBe(true);

    (document.activeElement as HTMLElement).blur();
    await controls.open('Notes/Other.md');
    await nextFrame();
    expect(tabNames()).toEqual(['Today', 'Untitled', 'Other']);
    expect(focused()).toBe(true);

    (document.activeElement as HTMLElement).blur();
    const card = screen.getByTestId('daily-calendar-card');
    fireEvent.click(within(card).getByRole('button', { name: '2024-05-01' }));
    await flush();
    await nextFrame();
    expect(focused()).toBe(true);
  });

  it('leaves the focus in a field the user has gone to meanwhile', async () => {
    await mount();
    const opened = deferred<ReturnType<typeof noteFile>>();
    api.readFile.mockImplementationOnce(() => opened.promise);
    const field = document.createElement('input');
    document.body.append(field);
    await controls.open('Notes/Slow.md');
    field.focus();
    opened.resolve(noteFile('Notes/Slow.md', 'slow'));
    await flush();
    await nextFrame();
    expect(editor().value).toBe('slow');
    expect(document.activeElement).toBe(field);
    field.remove();
  });
});
