import { beforeEach, describe, expect, it, vi } from 'vitest';
import { workspace } from '../test/record-fixtures';

type Listener = (event: { event: string; id: number; payload: unknown }) => void;
const shell = vi.hoisted(() => ({
  internals: false,
  listeners: new Map<number, Listener>(),
  invoke: vi.fn(async (_cmd: string, _args?: Record<string, unknown>): Promise<unknown> => null),
  unlisten: vi.fn(async (_event: string, _id: number) => undefined),
}));

vi.mock('./shell', () => ({
  hasShellInternals: () => shell.internals,
  invoke: shell.invoke,
  listen: async (_event: string, handler: Listener) => {
    shell.listeners.set(7, handler);
    return 7;
  },
  unlisten: shell.unlisten,
  setCloseHandler: () => undefined,
  download: async () => '',
}));

const { isNativeApp, nativeApi } = await import('./client');

beforeEach(() => {
  shell.invoke.mockClear();
  shell.listeners.clear();
});

describe('nativeApi', () => {
  const data = workspace();
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ['bootstrap', () => nativeApi.bootstrap(), 'bootstrap_workspace', {}],
    ['activate', () => nativeApi.activate('/w', true), 'activate_workspace', { path: '/w', allowNonEmpty: true }],
    ['returnToDefault', () => nativeApi.returnToDefault(false), 'return_to_default_workspace', { allowNonEmpty: false }],
    ['saveDaily', () => nativeApi.saveDaily('2024-01-01', 'x', null), 'save_daily_note', { date: '2024-01-01', content: 'x', expectedRevision: null, force: false }],
    ['saveFile', () => nativeApi.saveFile('a.md', 'x', 'r1'), 'save_workspace_file', { relativePath: 'a.md', content: 'x', expectedRevision: 'r1', force: false }],
    ['saveFile forced', () => nativeApi.saveFile('a.md', 'x', null, true), 'save_workspace_file', { relativePath: 'a.md', content: 'x', expectedRevision: null, force: true }],
    ['saveInk removing', () => nativeApi.saveInk('a.md', null), 'save_note_ink', { relativePath: 'a.md', content: null }],
    ['importFileBundle', () => nativeApi.importFileBundle({ 'a.md': 'x' }, 'both'), 'import_workspace_file_bundle', { files: { 'a.md': 'x' }, choice: 'both', replace: false }],
    ['replaceSnapshot', () => nativeApi.replaceSnapshot(data), 'replace_workspace_snapshot', { data, replace: true }],
    ['migrate', () => nativeApi.migrate(data, 'imported'), 'migrate_browser_workspace', { data, choice: 'imported' }],
    ['saveSettings', () => nativeApi.saveSettings('Mine', 'light'), 'save_native_settings', { workspaceName: 'Mine', theme: 'light' }],
    ['saveDailySettings', () => nativeApi.saveDailySettings('Journal', 'flat'), 'save_daily_settings', { folder: 'Journal', layout: 'flat' }],
    ['rememberWindowMode', () => nativeApi.rememberWindowMode('light'), 'remember_window_mode', { mode: 'light' }],
    ['previewFileImport', () => nativeApi.previewFileImport({ 'a.md': 'x' }), 'preview_workspace_file_import', { files: { 'a.md': 'x' } }],
    ['previewFileImport for an import to come', () => nativeApi.previewFileImport({ 'a.md': 'x' }, 'imported'), 'preview_workspace_file_import', { files: { 'a.md': 'x' }, choice: 'imported' }],
    ['renameFile', () => nativeApi.renameFile('a.md', 'b.md'), 'rename_workspace_file', { from: 'a.md', to: 'b.md' }],
    ['saveRecoveryCopy', () => nativeApi.saveRecoveryCopy(null, 'x'), 'save_recovery_copy', { relativePath: null, content: 'x' }],
    ['searchNotes', () => nativeApi.searchNotes('plan'), 'search_workspace_notes', { query: 'plan' }],
  ])('%s sends its command with exactly these arguments', async (_name, call, command, args) => {
    await call();
    expect(shell.invoke).toHaveBeenCalledTimes(1);
    expect(shell.invoke.mock.calls[0][0]).toBe(command);
    expect(shell.invoke.mock.calls[0][1]).toStrictEqual(args);
  });

  it('has one member per command the page uses', () => {
    expect(Object.keys(nativeApi).filter((key) => key !== 'onChange')).toHaveLength(33);
  });

  it('passes a refusal through as the same text', async () => {
    shell.invoke.mockRejectedValueOnce('EXTERNAL_CHANGE|This file changed outside Harrowmere.');
    await expect(nativeApi.saveFile('a.md', 'x', null)).rejects.toBe('EXTERNAL_CHANGE|This file changed outside Harrowmere.');
  });

  it('hands the handler only the payload, and nothing after unsubscribing', async () => {
    const handler = vi.fn();
    const unsubscribe = await nativeApi.onChange(handler);
    const deliver = shell.listeners.get(7)!;
    deliver({ event: 'workspace-file-change', id: 7, payload: { kind: 'created', relativePath: 'a.md' } });
    expect(handler).toHaveBeenCalledWith({ kind: 'created', relativePath: 'a.md' });
    await unsubscribe();
    deliver({ event: 'workspace-file-change', id: 7, payload: { kind: 'created', relativePath: 'b.md' } });
    expect(handler).toHaveBeenCalledTimes(1);
    expect(shell.unlisten).toHaveBeenCalledWith('workspace-file-change', 7);
  });

  it('isNativeApp follows the shell internals', () => {
    expect(isNativeApp()).toBe(false);
    shell.internals = true;
    expect(isNativeApp()).toBe(true);
    shell.internals = false;
  });
});
