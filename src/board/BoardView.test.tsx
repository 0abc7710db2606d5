import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Task } from '../records/types';
import { useWorkspaceStore } from '../store';
import { deferred, fakeApi, nativeEnvironment, settle, snapshot, type FakeApi } from '../test/fake-api';
import { task, workspace } from '../test/record-fixtures';
import { BoardView } from './BoardView';

const download = vi.hoisted(() => vi.fn());

function Board({ api }: { api: FakeApi }) {
  const store = useWorkspaceStore(() => nativeEnvironment(api));
  return <BoardView store={{ ...store, downloadFile: download }} sidebarHidden={false} />;
}

async function showBoard(tasks: Task[]) {
  const api = fakeApi();
  api.loadSnapshot.mockResolvedValue(snapshot({ data: workspace({ tasks }) }));
  render(<Board api={api} />);
  await act(settle);
  return api;
}

/** The board.json written last, or null when nothing was written. */
function written(api: FakeApi): Task[] | null {
  const calls = api.saveBoard.mock.calls;
  return calls.length === 0 ? null : (calls[calls.length - 1][0] as Task[]);
}

async function outsideChange(api: FakeApi, tasks: Task[]) {
  const loads = api.loadSnapshot.mock.results.length;
  api.loadSnapshot.mockResolvedValue(snapshot({ data: workspace({ tasks }) }));
  api.emit({ kind: 'modified', relativePath: '.harrowmere/board.json' });
  await waitFor(() => expect(api.loadSnapshot.mock.results.length).toBe(loads + 1));
  await act(settle);
}

function column(title: string) {
  return within(screen.getByRole('region', { name: title }));
}

function answerConfirm(answer: boolean) {
  return vi.spyOn(window, 'confirm').mockReturnValue(answer);
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  download.mockReset();
});

describe('Board header and columns', () => {
  it('counts tasks, shows blocked badges, and shows the Parking Lot only when expanded', async () => {
    await showBoard([
      task('a', { status: 'stopped' }),
      task('b', { column: 'col_parking', status: 'done' }),
    ]);
    expect(screen.getByText('2 tasks · 1 done')).toBeTruthy();
    expect(column('Todo').getByText('1 blocked')).toBeTruthy();
    expect(screen.queryByRole('region', { name: 'Parking Lot' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Parking Lot (1)' }));
    expect(column('Parking Lot').getByText('Task b')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Collapse Parking Lot' }));
    expect(screen.queryByRole('region', { name: 'Parking Lot' })).toBeNull();
  });

  it('adds from the column form; Enter on a blank title closes it and Escape discards', async () => {
    const api = await showBoard([]);
    fireEvent.click(column('Done').getByRole('button', { name: '+ Add task' }));
    const field = column('Done').getByPlaceholderText('Task title…');
    fireEvent.change(field, { target: { value: '   ' } });
    expect((column('Done').getByRole('button', { name: 'Add' }) as HTMLButtonElement).disabled).toBe(true);
    // Enter in the field, as a key: the disabled Add button keeps the form from submitting by
    // itself, and the form still closes.
    fireEvent.keyDown(field, { key: 'Enter', code: 'Enter' });
    await act(settle);
    expect(written(api)).toBeNull();
    expect(column('Done').queryByPlaceholderText('Task title…')).toBeNull();

    fireEvent.click(column('Done').getByRole('button', { name: 'Add task' }));
    fireEvent.change(column('Done').getByPlaceholderText('Task title…'), { target: { value: 'draft' } });
    fireEvent.keyDown(column('Done').getByPlaceholderText('Task title…'), { key: 'Escape' });
    expect(column('Done').queryByPlaceholderText('Task title…')).toBeNull();
    fireEvent.click(column('Done').getByRole('button', { name: 'Add task' }));
    expect((column('Done').getByPlaceholderText('Task title…') as HTMLInputElement).value).toBe('');

    fireEvent.change(column('Done').getByPlaceholderText('Task title…'), { target: { value: ' Ship it ' } });
    fireEvent.submit(column('Done').getByPlaceholderText('Task title…'));
    await act(settle);
    expect(written(api)).toEqual([expect.objectContaining({ title: 'Ship it', column: 'col_done', sortOrder: 1 })]);
    expect(column('Done').getByText('Ship it')).toBeTruthy();
  });

  it('keeps a title the Board file turned down in the open form, to be added again', async () => {
    const api = await showBoard([task('a')]);
    fireEvent.click(column('Todo').getByRole('button', { name: 'Add task' }));
    const field = () => column('Todo').getByPlaceholderText('Task title…') as HTMLInputElement;
    fireEvent.change(field(), { target: { value: 'Grüße an Kyōto' } });
    api.saveBoard.mockRejectedValueOnce('The Board file .harrowmere/board.json cannot be read: EOF while parsing a value at line 3 column 1');
    fireEvent.keyDown(field(), { key: 'Enter', code: 'Enter' });
    await act(settle);
    expect(field().value).toBe('Grüße an Kyōto');
    fireEvent.keyDown(field(), { key: 'Enter', code: 'Enter' });
    await act(settle);
    expect(written(api)).toEqual([expect.objectContaining({ id: 'a' }), expect.objectContaining({ title: 'Grüße an Kyōto' })]);
    expect(column('Todo').queryByPlaceholderText('Task title…')).toBeNull();
  });

  it('asks before clearing done tasks; Cancel writes nothing', async () => {
    const api = await showBoard([task('a', { status: 'done' }), task('b')]);
    const confirm = answerConfirm(false);
    fireEvent.click(screen.getByRole('button', { name: 'Clear done' }));
    await act(settle);
    expect(confirm).toHaveBeenCalledWith('Remove 1 completed task from the Board?');
    expect(written(api)).toBeNull();

    confirm.mockReturnValue(true);
    fireEvent.click(screen.getByRole('button', { name: 'Clear done' }));
    await act(settle);
    expect(written(api)!.map((entry) => entry.id)).toEqual(['b']);
  });

  it('downloads the Board; a failure is shown with its reason, a cancelled share is not', async () => {
    await showBoard([task('a')]);
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    download.mockResolvedValueOnce({ downloaded: false, error: null });
    fireEvent.click(screen.getByRole('button', { name: 'Download Board .md' }));
    await act(settle);
    expect(download).toHaveBeenCalledWith(
      expect.stringMatching(/^harrowmere-board-\d{4}-\d\d-\d\d\.md$/),
      expect.stringContaining('- [ ] Task a — Todo'),
      'text/markdown;charset=utf-8',
    );
    expect(alert).not.toHaveBeenCalled();
    download.mockResolvedValueOnce({ downloaded: false, error: 'Disk full' });
    fireEvent.click(screen.getByRole('button', { name: 'Download Board .md' }));
    await act(settle);
    expect(alert).toHaveBeenCalledWith(expect.stringContaining('Disk full'));
  });
});

describe('dragging', () => {
  // Pointer positions only matter for the 6 pixel start; jsdom lays nothing out, so every
  // rectangle is empty and no drop target is ever found.
  function press(handle: Element) {
    fireEvent.pointerDown(handle, { button: 0, isPrimary: true, clientX: 10, clientY: 10 });
  }
  function moveTo(x: number) {
    fireEvent.pointerMove(document, { clientX: x, clientY: 10 });
  }

  it('a press that moves less than 6 pixels stays a press; Escape during a drag leaves no card dimmed and writes nothing', async () => {
    const api = await showBoard([task('a')]);
    const handle = screen.getByRole('button', { name: 'Drag to reorder' });
    const card = () => document.querySelector('[data-task-id="a"]')!;
    press(handle);
    moveTo(14);
    expect(card().className).not.toContain('opacity-40');
    moveTo(30);
    await act(settle);
    expect(card().className).toContain('opacity-40');

    fireEvent.keyDown(document, { key: 'Escape', code: 'Escape' });
    await act(settle);
    expect(card().className).not.toContain('opacity-40');
    fireEvent.pointerUp(document);
    await act(settle);
    expect(written(api)).toBeNull();
    // The drag library swallows clicks on the document for 50 ms after a drag ends; on a fast
    // machine the next test's first click would land in that window.
    await act(() => new Promise((resolve) => setTimeout(resolve, 80)));
  });
});

const unreadableBoard = 'The Board file .harrowmere/board.json cannot be read: EOF while parsing an object at line 15 column 21';

describe('task detail', () => {
  function openDetail(title: string) {
    fireEvent.click(screen.getByText(title));
    return within(screen.getByRole('dialog', { name: 'Task' }));
  }

  const notes = (detail: ReturnType<typeof openDetail>) => detail.getByPlaceholderText('Add notes, context, links…') as HTMLTextAreaElement;
  const title = (detail: ReturnType<typeof openDetail>) => detail.getByLabelText('Title') as HTMLInputElement;

  it('an outside change of the texts while text is typed is a conflict; keeping mine keeps the other version in recovery', async () => {
    const api = await showBoard([task('a', { note: 'old note' })]);
    const detail = openDetail('Task a');
    fireEvent.change(notes(detail), { target: { value: ' my note ' } });
    await outsideChange(api, [task('a', { title: 'Renamed outside', note: 'their note' })]);
    // The fields keep what was typed on, the title included; the other version is shown beside them.
    expect([title(detail).value, notes(detail).value]).toEqual(['Task a', ' my note ']);
    const conflict = within(detail.getByRole('group', { name: 'This task changed outside Harrowmere.' }));
    expect(conflict.getByText('Renamed outside')).toBeTruthy();
    expect(conflict.getByText('their note')).toBeTruthy();
    expect(detail.queryByRole('button', { name: 'Save' })).toBeNull();
    // Save cannot write over the other version while the choice is open.
    fireEvent.keyDown(notes(detail), { key: 'Enter', ctrlKey: true });
    await act(settle);
    expect(written(api)).toBeNull();

    fireEvent.click(conflict.getByRole('button', { name: 'Keep my text' }));
    await waitFor(() => expect(written(api)).toEqual([expect.objectContaining({ title: 'Task a', note: 'my note' })]));
    expect(api.keepReplacedText).toHaveBeenCalledWith('Board task Renamed outside.md', '# Renamed outside\n\ntheir note\n');
    await act(settle);
    expect(detail.getByRole('status').textContent).toBe(
      'Your text was saved. The other version was kept in .harrowmere/recovery/Board task Renamed outside.md.previous-1.bak.',
    );
    expect(detail.queryByRole('group', { name: 'This task changed outside Harrowmere.' })).toBeNull();
    expect(notes(detail).value).toBe('my note');
  });

  it.each([
    ['Use the other version', null],
    ['Keep both as tasks', [expect.objectContaining({ id: 'a', note: 'their note' }), expect.objectContaining({ title: 'Task a', note: 'my note' })]],
  ])('in a conflict, "%s" leaves the other version in place and shows it', async (choice, board) => {
    const api = await showBoard([task('a')]);
    const detail = openDetail('Task a');
    fireEvent.change(notes(detail), { target: { value: 'my note' } });
    await outsideChange(api, [task('a', { note: 'their note' })]);
    fireEvent.click(detail.getByRole('button', { name: choice }));
    await act(settle);
    expect(written(api)).toEqual(board);
    expect(notes(detail).value).toBe('their note');
    expect(detail.getByText('Close', { selector: 'button' })).toBeTruthy();
  });

  it('keys typed while a Save is out stay in the field, and Save is offered for them', async () => {
    const api = await showBoard([task('a')]);
    const detail = openDetail('Task a');
    fireEvent.change(notes(detail), { target: { value: 'first' } });
    const held = deferred<string>();
    api.saveBoard.mockReturnValueOnce(held.promise);
    fireEvent.click(detail.getByRole('button', { name: 'Save' }));
    await act(settle);
    fireEvent.change(notes(detail), { target: { value: 'first and more' } });
    held.resolve('board-2');
    await act(settle);
    expect(written(api)).toEqual([expect.objectContaining({ note: 'first' })]);
    expect(notes(detail).value).toBe('first and more');
    expect(detail.queryByRole('group', { name: 'This task changed outside Harrowmere.' })).toBeNull();
    fireEvent.click(detail.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(written(api)).toEqual([expect.objectContaining({ note: 'first and more' })]));
  });

  it('a change of only the status or column from elsewhere leaves the typed text and raises no conflict', async () => {
    const api = await showBoard([task('a')]);
    const detail = openDetail('Task a');
    fireEvent.change(title(detail), { target: { value: 'Typed title' } });
    await outsideChange(api, [task('a', { status: 'done', column: 'col_done', updatedAt: 9 })]);
    expect(title(detail).value).toBe('Typed title');
    expect(detail.queryByRole('group', { name: 'This task changed outside Harrowmere.' })).toBeNull();
    fireEvent.click(detail.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(written(api)).toEqual([expect.objectContaining({ title: 'Typed title', status: 'done', column: 'col_done' })]));
  });

  it('a task removed outside keeps the typed text in the detail, and Recreate task puts it back', async () => {
    const api = await showBoard([task('a', { column: 'col_doing', sortOrder: 3 }), task('b')]);
    const detail = openDetail('Task a');
    fireEvent.change(notes(detail), { target: { value: 'keep these words' } });
    await outsideChange(api, [task('b')]);
    const removed = within(screen.getByRole('group', { name: 'This task was removed outside Harrowmere.' }));
    expect(notes(detail).value).toBe('keep these words');
    fireEvent.click(removed.getByRole('button', { name: 'Recreate task' }));
    await waitFor(() =>
      expect(written(api)).toEqual([
        expect.objectContaining({ id: 'b' }),
        expect.objectContaining({ id: 'a', note: 'keep these words', column: 'col_doing', sortOrder: 3 }),
      ]),
    );
    await act(settle);
    expect(screen.queryByRole('group', { name: 'This task was removed outside Harrowmere.' })).toBeNull();
    expect(notes(detail).value).toBe('keep these words');
  });

  it('closing with typed text asks first, whether by Escape, the backdrop or the close button', async () => {
    const api = await showBoard([task('a')]);
    const detail = openDetail('Task a');
    fireEvent.change(title(detail), { target: { value: 'Typed' } });
    const confirm = answerConfirm(false);
    const closers = [
      () => fireEvent.keyDown(title(detail), { key: 'Escape' }),
      () => fireEvent.mouseDown(screen.getByRole('dialog').parentElement!),
      () => fireEvent.click(detail.getByRole('button', { name: 'Close' })),
    ];
    for (const close of closers) {
      close();
      await act(settle);
    }
    expect(confirm.mock.calls).toEqual(Array(3).fill(['Discard the text typed into this task?']));
    expect(title(detail).value).toBe('Typed');
    confirm.mockReturnValue(true);
    closers[0]();
    await act(settle);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(written(api)).toBeNull();
  });

  it('the close guard names typed text, a Workspace switch stops for it, and an end keeps text no save can take in recovery', async () => {
    const api = fakeApi();
    api.loadSnapshot.mockResolvedValue(snapshot({ data: workspace({ tasks: [task('a')] }) }));
    let onClose: ((mode: 'ask' | 'end') => Promise<boolean>) | null = null;
    let askedAbout: string[] | null = null;
    let activate: ((path: string, allowNonEmpty: boolean) => Promise<unknown>) | null = null;
    function Guarded() {
      const store = useWorkspaceStore(() => nativeEnvironment(api, { setCloseHandler: (handler) => (onClose = handler) }));
      askedAbout = store.unsavedAtClose;
      activate = store.activateWorkspace;
      return <BoardView store={store} sidebarHidden={false} />;
    }
    render(<Guarded />);
    await act(settle);
    const detail = openDetail('Task a');
    fireEvent.change(notes(detail), { target: { value: 'typed' } });
    let closes: boolean | undefined;
    await act(async () => {
      closes = await onClose!('ask');
    });
    expect(closes).toBe(false);
    expect(askedAbout).toEqual(['Board task "Task a"']);
    await act(async () => {
      await expect(activate!('/home/u/Other', false)).rejects.toThrow(
        'Workspace switch stopped because the current note could not be saved: Save or discard the text typed into Board task "Task a" first.',
      );
    });
    expect(api.activate).not.toHaveBeenCalled();

    await outsideChange(api, [task('a', { note: 'theirs' })]);
    await act(async () => {
      closes = await onClose!('end');
    });
    expect(closes).toBe(true);
    expect(api.keepUnsavedText).toHaveBeenCalledWith('task-detail', 'Board task Task a.md', '# Task a\n\ntyped\n');
    expect(written(api)).toBeNull();
  });

  it('a refused Save gives the typed text back with Save and the reason, kept in recovery until a Save takes it', async () => {
    const api = await showBoard([task('a')]);
    const detail = openDetail('Task a');
    fireEvent.change(detail.getByLabelText('Owner name'), { target: { value: 'Ann' } });
    api.saveBoard.mockRejectedValueOnce(unreadableBoard);
    fireEvent.keyDown(detail.getByLabelText('Owner name'), { key: 'Enter', ctrlKey: true });
    await act(settle);
    expect((detail.getByLabelText('Owner name') as HTMLInputElement).value).toBe('Ann');
    expect(detail.getByRole('button', { name: 'Save' })).toBeTruthy();
    expect(detail.getByText(unreadableBoard)).toBeTruthy();
    expect(api.keepUnsavedText).toHaveBeenLastCalledWith('task-detail', 'Board task Task a.md', '# Task a\n\nOwner: Ann\n');
    // Typed on, the copy follows the text.
    fireEvent.change(detail.getByLabelText('Owner name'), { target: { value: 'Ann Lee' } });
    await act(settle);
    expect(api.keepUnsavedText).toHaveBeenLastCalledWith('task-detail', 'Board task Task a.md', '# Task a\n\nOwner: Ann Lee\n');
    expect(api.dropUnsavedText).not.toHaveBeenCalled();
    // Another program removed the copy and its place could not take it again: the detail follows it.
    await act(async () => api.emitKeptAgain({ key: 'task-detail', kept: { path: '/data/recovery/Board task Task a.md.unsaved.2.bak', inWorkspace: false }, error: null }));
    expect(detail.getByText(/your text is kept in \/data\/recovery\/Board task Task a\.md\.unsaved\.2\.bak\./)).toBeTruthy();

    fireEvent.click(detail.getByRole('button', { name: 'Save' }));
    await act(settle);
    expect(written(api)).toEqual([expect.objectContaining({ ownerName: 'Ann Lee' })]);
    expect(api.dropUnsavedText).toHaveBeenCalledWith('task-detail');
  });

  it.each([
    ['refused: it stays open with the text, kept in recovery', false],
    ['taken: it closes', true],
  ])('a close while the Save is out waits for its answer; %s', async (_case, taken) => {
    const api = await showBoard([task('a')]);
    const detail = openDetail('Task a');
    fireEvent.change(notes(detail), { target: { value: 'typed words' } });
    const held = deferred<string>();
    api.saveBoard.mockReturnValueOnce(held.promise);
    const confirm = answerConfirm(true);
    fireEvent.keyDown(notes(detail), { key: 'Enter', ctrlKey: true });
    await act(settle);
    expect(detail.getByRole('button', { name: 'Saving…' })).toBeTruthy();
    fireEvent.keyDown(notes(detail), { key: 'Escape' });
    await act(settle);
    expect(screen.getByRole('dialog', { name: 'Task' })).toBeTruthy();

    if (taken) held.resolve('board-2');
    else held.reject(unreadableBoard);
    await act(settle);
    expect(confirm).not.toHaveBeenCalled();
    if (taken) {
      expect(screen.queryByRole('dialog')).toBeNull();
      return;
    }
    expect(notes(detail).value).toBe('typed words');
    expect(detail.getByText(unreadableBoard)).toBeTruthy();
    expect(api.keepUnsavedText).toHaveBeenLastCalledWith('task-detail', 'Board task Task a.md', '# Task a\n\ntyped words\n');
  });

  it('Escape closes without saving; an emptied title cannot be saved', async () => {
    const api = await showBoard([task('a')]);
    let detail = openDetail('Task a');
    fireEvent.change(detail.getByLabelText('Title'), { target: { value: '  ' } });
    fireEvent.keyDown(detail.getByLabelText('Title'), { key: 'Enter', ctrlKey: true });
    await act(settle);
    expect(detail.getByRole('button', { name: 'Save' })).toBeTruthy();
    answerConfirm(true);
    fireEvent.keyDown(detail.getByLabelText('Title'), { key: 'Escape' });
    await act(settle);
    expect(screen.queryByRole('dialog')).toBeNull();

    detail = openDetail('Task a');
    expect((detail.getByLabelText('Title') as HTMLInputElement).value).toBe('Task a');
    fireEvent.mouseDown(screen.getByRole('dialog').parentElement!);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(written(api)).toBeNull();
  });

  it('Column and Status act at once and keep unsaved text; Save then stores it', async () => {
    const api = await showBoard([task('a', { sortOrder: 5 })]);
    const detail = openDetail('Task a');
    fireEvent.change(detail.getByLabelText('Title'), { target: { value: 'Typed' } });
    fireEvent.click(within(detail.getByRole('group', { name: 'Column' })).getByRole('button', { name: 'Done' }));
    fireEvent.click(within(detail.getByRole('group', { name: 'Status' })).getByRole('button', { name: 'In Progress' }));
    await act(settle);
    expect(written(api)).toEqual([
      expect.objectContaining({ title: 'Task a', column: 'col_done', sortOrder: 5, status: 'in_progress' }),
    ]);
    expect((detail.getByLabelText('Title') as HTMLInputElement).value).toBe('Typed');
    fireEvent.click(detail.getByRole('button', { name: 'Save' }));
    await act(settle);
    expect(written(api)).toEqual([expect.objectContaining({ title: 'Typed', column: 'col_done' })]);
  });

  it('asks before deleting; Cancel keeps the task, and a task gone from outside closes its detail', async () => {
    const api = await showBoard([task('a'), task('b')]);
    const confirm = answerConfirm(false);
    const detail = openDetail('Task a');
    fireEvent.click(detail.getByRole('button', { name: 'Delete' }));
    await act(settle);
    expect(confirm).toHaveBeenCalledWith('Delete this Board task?');
    expect(written(api)).toBeNull();

    await outsideChange(api, [task('b')]);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('meeting timer', () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] }));
  afterEach(() => vi.useRealTimers());

  it('counts ticks, lists the groups in order in an overlay on the body, and ends', async () => {
    await showBoard([
      task('t', { title: 'Plan' }),
      task('s', { title: 'Wait', status: 'stopped', ownerName: 'Bo', column: 'col_parking' }),
      task('d', { title: 'Ship', status: 'done' }),
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'Meeting' }));
    act(() => {
      vi.advanceTimersByTime(3725 * 1000);
    });
    const overlay = screen.getByRole('dialog', { name: 'Meeting in progress' });
    expect(overlay.closest('section[aria-label="Board"]')).toBeNull();
    expect(within(overlay).getByText('1:02:05')).toBeTruthy();
    expect(within(overlay).getAllByRole('heading', { level: 3 }).map((heading) => heading.textContent)).toEqual([
      '🚫Blocked1',
      '✅Done1',
      '⬜Not Started1',
    ]);
    expect(within(overlay).getByText('Bo')).toBeTruthy();

    fireEvent.mouseDown(overlay.parentElement!);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByRole('button', { name: 'Meeting time' }).textContent).toBe('1:02:05');
    fireEvent.click(screen.getByRole('button', { name: 'End meeting' }));
    act(() => {
      vi.advanceTimersByTime(5000);
    });
    fireEvent.click(screen.getByRole('button', { name: 'Meeting' }));
    expect(within(screen.getByRole('dialog')).getByText('00:00')).toBeTruthy();
  });

  it('shows "No tasks yet." on an empty Board', async () => {
    await showBoard([]);
    fireEvent.click(screen.getByRole('button', { name: 'Meeting' }));
    expect(within(screen.getByRole('dialog')).getByText('No tasks yet.')).toBeTruthy();
  });
});
