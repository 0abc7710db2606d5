import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FolderDialog, type FolderDialogState } from './FolderDialog';
import { menuPlacement } from '../ui/Menu';
import { FolderMenu, folderMenuReach } from './FolderMenu';

afterEach(cleanup);

function deferred() {
  let resolve!: () => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function open(state: FolderDialogState) {
  const handlers = { onCancel: vi.fn(), onCreate: vi.fn(async () => undefined), onMove: vi.fn(async () => undefined) };
  render(<FolderDialog state={state} {...handlers} />);
  const field = screen.getByLabelText('Folder path') as HTMLInputElement;
  return { ...handlers, field };
}

function submitWith(field: HTMLInputElement, text: string) {
  fireEvent.change(field, { target: { value: text } });
  fireEvent.submit(field.form!);
}

describe('FolderDialog', () => {
  it.each([
    { state: { mode: 'create', parent: '' } as const, text: '', selection: [0, 0], title: 'New folder', submit: 'Create' },
    { state: { mode: 'create', parent: 'Projects' } as const, text: 'Projects/', selection: [9, 9], title: 'New folder', submit: 'Create' },
    { state: { mode: 'move', path: 'Areas/Work' } as const, text: 'Areas/Work', selection: [6, 10], title: 'Rename or move folder', submit: 'Rename / Move' },
    { state: { mode: 'move', path: 'Top' } as const, text: 'Top', selection: [0, 3], title: 'Rename or move folder', submit: 'Rename / Move' },
  ])('$state.mode $text opens focused with its texts and selection', ({ state, text, selection, title, submit }) => {
    const { field } = open(state);
    expect(field.value).toBe(text);
    expect(document.activeElement).toBe(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual(selection);
    expect(screen.getByRole('dialog', { name: title })).toBeTruthy();
    expect(screen.getByRole('button', { name: submit })).toBeTruthy();
    expect(field.getAttribute('spellcheck')).toBe('false');
    expect(field.getAttribute('autocomplete')).toBe('off');
  });

  it.each(['', '   ', 'a//b', 'a/  /b', '/'])('refuses %j with "Enter a folder name." and sends nothing', (text) => {
    const { field, onCreate } = open({ mode: 'create', parent: '' });
    submitWith(field, text);
    expect(screen.getByRole('alert').textContent).toBe('Enter a folder name.');
    expect(field.getAttribute('aria-invalid')).toBe('true');
    expect(onCreate).not.toHaveBeenCalled();
  });

  it.each([
    { text: ' Projects/2026/ ', mode: 'create', call: ['Projects/2026'] },
    { text: 'Notes\\Sub', mode: 'create', call: ['Notes/Sub'] },
    { text: 'Areas/Work', mode: 'move', call: null },
    { text: '/Areas/Work/', mode: 'move', call: null },
    { text: 'areas/work', mode: 'move', call: ['Areas/Work', 'areas/work'] },
    { text: 'Archive/Work', mode: 'move', call: ['Areas/Work', 'Archive/Work'] },
  ])('$mode with $text', async ({ text, mode, call }) => {
    const state: FolderDialogState = mode === 'create' ? { mode: 'create', parent: '' } : { mode: 'move', path: 'Areas/Work' };
    const { field, onCreate, onMove, onCancel } = open(state);
    await act(async () => submitWith(field, text));
    if (call === null) {
      expect(onCancel).toHaveBeenCalledTimes(1);
      expect(onMove).not.toHaveBeenCalled();
    } else {
      expect(mode === 'create' ? onCreate : onMove).toHaveBeenCalledWith(...call);
      expect(onCancel).not.toHaveBeenCalled();
    }
  });

  it.each([
    ['a refusal text as it came', 'A folder with that name already exists.', 'A folder with that name already exists.'],
    ['an error message', new Error('Path contains characters that are not allowed.'), 'Path contains characters that are not allowed.'],
  ])('is busy while the call runs and then shows %s, staying open', async (_, failure, shown) => {
    const call = deferred();
    const onCreate = vi.fn(() => call.promise);
    const onCancel = vi.fn();
    render(<FolderDialog state={{ mode: 'create', parent: '' }} onCancel={onCancel} onCreate={onCreate} onMove={vi.fn()} />);
    const field = screen.getByLabelText('Folder path') as HTMLInputElement;
    submitWith(field, 'Taken');
    expect(field.disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Cancel' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    fireEvent.mouseDown(screen.getByRole('dialog').parentElement!);
    expect(onCancel).not.toHaveBeenCalled();
    await act(async () => call.reject(failure));
    expect(screen.getByRole('alert').textContent).toBe(shown);
    expect(field.disabled).toBe(false);
    expect(document.activeElement).toBe(field);
    expect(screen.getByRole('dialog')).toBeTruthy();
  });

  it('cancels on Escape without passing it on, and on a press on the backdrop only', () => {
    const outside = vi.fn();
    window.addEventListener('keydown', outside);
    const { field, onCancel } = open({ mode: 'create', parent: '' });
    fireEvent.mouseDown(field);
    expect(onCancel).not.toHaveBeenCalled();
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(outside).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByRole('dialog').parentElement!);
    expect(onCancel).toHaveBeenCalledTimes(2);
    window.removeEventListener('keydown', outside);
  });
});

describe('FolderMenu', () => {
  it.each([
    [[500, 300], [1000, 700], { left: 500, top: 300 }],
    [[995, 690], [1000, 700], { left: 790, top: 600 }],
    [[-20, 2], [1000, 700], { left: 8, top: 8 }],
    [[50, 50], [150, 90], { left: 8, top: 8 }],
  ])('at %j in a window of %j sits at %j', ([x, y], [width, height], place) => {
    expect(menuPlacement(x, y, width, height, folderMenuReach)).toEqual(place);
  });

  it('focuses its first item, acts on the folder and closes; Escape and the backdrop close it', () => {
    const handlers = { onClose: vi.fn(), onNewFolder: vi.fn(), onMove: vi.fn() };
    render(<FolderMenu menu={{ path: 'Areas/Work', x: 10, y: 10 }} {...handlers} />);
    const menu = screen.getByRole('menu', { name: 'Actions for folder Areas/Work' });
    expect(document.activeElement?.textContent).toBe('New Folder Inside…');
    fireEvent.click(screen.getByRole('menuitem', { name: 'Rename or Move…' }));
    expect(handlers.onMove).toHaveBeenCalledWith('Areas/Work');
    expect(handlers.onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('menuitem', { name: 'New Folder Inside…' }));
    expect(handlers.onNewFolder).toHaveBeenCalledWith('Areas/Work');
    fireEvent.keyDown(document.body, { key: 'Escape' });
    fireEvent.click(screen.getByRole('button', { name: 'Close folder menu' }));
    expect(handlers.onClose).toHaveBeenCalledTimes(4);
    expect(menu.style.width).toBe('208px');
  });
});
