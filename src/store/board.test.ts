import { describe, expect, it } from 'vitest';
import { task, workspace } from '../test/record-fixtures';
import { deferred, fakeApi, nativeEngine, settle, snapshot } from '../test/fake-api';
import type { Task } from '../records/types';
import { Refusal } from '../records/refusal';

async function startedBoard(tasks: Task[], dailyRevisions: Record<string, string> = {}) {
  const api = fakeApi();
  api.loadSnapshot.mockResolvedValue(
    snapshot({ data: workspace({ tasks, dailyNotes: { '2024-05-01': 'morning' } }), dailyRevisions }),
  );
  let clock = Date.parse('2024-05-02T10:00:00.000Z');
  const engine = nativeEngine(api, { now: () => new Date(clock) });
  engine.start();
  await settle();
  return {
    api,
    store: engine.operations,
    state: () => engine.getSnapshot(),
    tick: (ms: number) => (clock += ms),
    at: () => clock,
  };
}

const ids = (tasks: Task[]) => tasks.map((entry) => entry.id);
const sentTasks = (api: ReturnType<typeof fakeApi>, call: number) => api.saveBoard.mock.calls[call][0] as Task[];

describe('Board operations in the store', () => {
  it('a drag and a status click asked for at once both land, each timed when its write runs', async () => {
    const { api, store, state, tick, at } = await startedBoard([
      task('a', { sortOrder: 1 }),
      task('m', { column: 'col_doing', sortOrder: 1 }),
    ]);
    const held = deferred<void>();
    api.saveBoard.mockImplementationOnce(() => held.promise);
    const move = store.moveTask('m', 'col_todo', 'a');
    const cycle = store.cycleStatus('m');
    await settle();
    // The list is unchanged on screen while the write is out.
    expect(state().data.tasks.find((entry) => entry.id === 'm')!.column).toBe('col_doing');
    tick(60_000);
    held.resolve();
    expect(await move).toEqual({ ok: true });
    expect(await cycle).toEqual({ ok: true });
    expect(state().data.tasks.find((entry) => entry.id === 'm')).toMatchObject({
      column: 'col_todo',
      sortOrder: 2,
      status: 'in_progress',
      updatedAt: at(),
    });
    expect(sentTasks(api, 1)).toEqual(state().data.tasks);
  });

  it('a reload for an outside change that answers after a move was asked never takes the move back', async () => {
    const { api, store, state } = await startedBoard([task('a', { sortOrder: 1 }), task('b', { sortOrder: 2 })]);
    const held = deferred<ReturnType<typeof snapshot>>();
    api.loadSnapshot.mockReturnValueOnce(held.promise);
    api.emit({ kind: 'modified', relativePath: '.harrowmere/board.json' });
    const move = store.moveTask('a', 'col_done');
    await settle();
    held.resolve(snapshot({ data: workspace({ tasks: [task('a', { sortOrder: 1 }), task('b', { sortOrder: 2 })] }) }));
    expect(await move).toEqual({ ok: true });
    await settle();
    expect(state().data.tasks.find((entry) => entry.id === 'a')!.column).toBe('col_done');
    // The next change writes the whole list from the state on screen: the move is in it.
    await store.cycleStatus('b');
    expect(sentTasks(api, api.saveBoard.mock.calls.length - 1).find((entry) => entry.id === 'a')!.column).toBe('col_done');
  });

  it('a refused write keeps the list, shows the error, and the next change starts from the kept list', async () => {
    const { api, store, state } = await startedBoard([task('a'), task('b', { status: 'done' })]);
    const before = state().data.tasks;
    api.saveBoard.mockRejectedValueOnce('Board tasks are invalid.');
    expect(await store.clearDone()).toEqual({ ok: false, error: 'Board tasks are invalid.' });
    expect(state().data.tasks).toBe(before);
    expect(state()).toMatchObject({ lastError: 'Board tasks are invalid.', storageHealth: 'error' });

    expect(await store.addTask('New', 'col_done')).toEqual({ ok: true });
    expect(ids(state().data.tasks)).toEqual(['a', 'b', expect.any(String)]);
    expect(state()).toMatchObject({ lastError: null, storageHealth: 'ready' });
  });

  it('a change for an id that no task has still writes the list', async () => {
    const { api, store } = await startedBoard([task('a')]);
    expect(await store.deleteTask('nobody')).toEqual({ ok: true });
    expect(ids(sentTasks(api, 0))).toEqual(['a']);
  });

  it('a column keeps its array while its tasks stay the same objects', async () => {
    const { store, state } = await startedBoard([task('a'), task('b', { column: 'col_done' })]);
    const todo = store.getColumnTasks('col_todo');
    const done = store.getColumnTasks('col_done');
    await store.setTheme('light');
    expect(store.getColumnTasks('col_todo')).toBe(todo);
    await store.cycleStatus('b');
    expect(store.getColumnTasks('col_todo')).toBe(todo);
    expect(store.getColumnTasks('col_done')).not.toBe(done);
    expect(store.getColumnTasks('col_done')[0]).toBe(state().data.tasks[1]);
  });
});

const boardChanged = () => new Refusal('EXTERNAL_CHANGE|The Board changed outside Harrowmere.', 'other', 'EXTERNAL_CHANGE');
const expectedRevision = (api: ReturnType<typeof fakeApi>, call: number) => api.saveBoard.mock.calls[call][1];

describe('a Board change that meets board.json changed outside', () => {
  it('reads the Board again and applies the change to it: neither the change nor the outside edit is lost', async () => {
    const { api, store, state } = await startedBoard([task('a'), task('b')]);
    api.saveBoard.mockRejectedValueOnce(boardChanged());
    api.loadSnapshot.mockResolvedValue(
      snapshot({ data: workspace({ tasks: [task('a'), task('b', { title: 'Renamed outside' }), task('c')] }), boardRevision: 'board-2' }),
    );
    expect(await store.cycleStatus('a')).toEqual({ ok: true });
    expect([expectedRevision(api, 0), expectedRevision(api, 1)]).toEqual(['board-1', 'board-2']);
    expect(sentTasks(api, 1).map((entry) => [entry.id, entry.title, entry.status])).toEqual([
      ['a', 'Task a', 'in_progress'],
      ['b', 'Renamed outside', 'todo'],
      ['c', 'Task c', 'todo'],
    ]);
    expect(state().data.tasks).toEqual(sentTasks(api, 1));
    // The next write names the file this one wrote.
    await store.cycleStatus('c');
    expect(expectedRevision(api, 2)).toBe('board-2+');
  });

  it('gives up after a few tries with the refusal shown, the list as it was read last', async () => {
    const { api, store, state } = await startedBoard([task('a')]);
    api.saveBoard.mockRejectedValue(boardChanged());
    const result = await store.deleteTask('a');
    expect(result).toMatchObject({ ok: false, code: 'EXTERNAL_CHANGE' });
    expect(api.saveBoard).toHaveBeenCalledTimes(3);
    expect(state()).toMatchObject({ lastError: 'EXTERNAL_CHANGE|The Board changed outside Harrowmere.', storageHealth: 'error' });
    expect(ids(state().data.tasks)).toEqual(['a']);
  });
});

describe('a guarded task change', () => {
  it.each([
    ['the texts it expects changed', [task('a', { note: 'theirs' })], 'TASK_CHANGED', 'This task changed outside Harrowmere.'],
    ['the task is gone', [task('b')], 'TASK_REMOVED', 'This task was removed outside Harrowmere.'],
  ])('is declined when %s, also after a reload, and writes nothing over it', async (_case, outside, code, error) => {
    const { api, store, state } = await startedBoard([task('a'), task('b')]);
    api.saveBoard.mockRejectedValueOnce(boardChanged());
    api.loadSnapshot.mockResolvedValue(snapshot({ data: workspace({ tasks: outside }), boardRevision: 'board-2' }));
    const result = await store.updateTask('a', { note: 'mine' }, { expected: { note: '' } });
    expect(result).toEqual({ ok: false, error, code });
    expect(api.saveBoard).toHaveBeenCalledTimes(1);
    // The outside version is on screen; nothing failed that the banner should tell.
    expect(state().data.tasks).toEqual(outside);
    expect(state()).toMatchObject({ lastError: null, storageHealth: 'ready' });
  });

  it('keeps the version it replaces in recovery first, and writes nothing when that cannot be kept', async () => {
    const { api, store, state } = await startedBoard([task('a', { note: 'theirs', ownerName: 'Ann' })]);
    const guard = { expected: { note: 'theirs' }, replaced: 'keep-in-recovery' } as const;
    api.keepReplacedText.mockRejectedValueOnce('No space left on device (os error 28)');
    const refused = await store.updateTask('a', { note: 'mine' }, guard);
    expect(refused).toMatchObject({ ok: false });
    expect(api.saveBoard).not.toHaveBeenCalled();
    expect(state().data.tasks[0].note).toBe('theirs');

    // The answer names the kept version, which is not the user's own unsaved text.
    expect(await store.updateTask('a', { note: 'mine' }, guard)).toEqual({
      ok: true,
      recoveryPath: '.harrowmere/recovery/Board task Task a.md.previous-1.bak',
    });
    expect(api.keepReplacedText).toHaveBeenLastCalledWith('Board task Task a.md', '# Task a\n\ntheirs\n\nOwner: Ann\n');
    expect(api.keepReplacedText.mock.invocationCallOrder.at(-1)!).toBeLessThan(api.saveBoard.mock.invocationCallOrder[0]);
    expect(api.keepUnsavedText).not.toHaveBeenCalled();
    expect(state().data.tasks[0].note).toBe('mine');
  });
});

describe('restoring a task', () => {
  it('puts it back under its own id when that is free, else under a new one beside the other', async () => {
    const { store, state } = await startedBoard([task('a', { sortOrder: 1 }), task('b', { sortOrder: 2 })]);
    const gone = task('g', { title: 'Mine', column: 'col_doing', sortOrder: 4 });
    expect(await store.restoreTask(gone)).toEqual({ ok: true });
    expect(await store.restoreTask({ ...state().data.tasks[0], title: 'My copy' })).toEqual({ ok: true });
    const [, , back, copy] = state().data.tasks;
    expect(back).toMatchObject({ id: 'g', title: 'Mine', column: 'col_doing', sortOrder: 4 });
    expect(copy).toMatchObject({ title: 'My copy', column: 'col_todo', sortOrder: 1 });
    expect(copy.id).not.toBe('a');
    expect(store.getColumnTasks('col_todo').map((entry) => entry.title)).toEqual(['Task a', 'My copy', 'Task b']);
  });
});

describe('a watcher overflow', () => {
  it('takes the Board anew and keeps the Daily texts and revisions', async () => {
    const { api, store, state } = await startedBoard([task('a'), task('b')], { '2024-05-01': 'rev1' });
    const kept = state().data.tasks[0];
    api.loadSnapshot.mockResolvedValue(
      snapshot({
        data: workspace({ tasks: [task('a'), task('b', { title: 'Changed outside' })], dailyNotes: {} }),
        dailyRevisions: { '2024-05-01': 'rev-outside' },
      }),
    );
    api.emit({ kind: 'changed', relativePath: '' });
    await settle();
    expect(state().data.tasks.map((entry) => entry.title)).toEqual(['Task a', 'Changed outside']);
    expect(state().data.tasks[0]).toBe(kept);
    expect(state().data.dailyNotes).toEqual({ '2024-05-01': 'morning' });
    // The Daily note may have changed unseen too: its save must still be checked against the old revision.
    await store.saveDailyNote('2024-05-01', 'typed');
    expect(api.saveDaily).toHaveBeenCalledWith('2024-05-01', 'typed', 'rev1', false);
  });

});
