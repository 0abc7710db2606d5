import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it, vi } from 'vitest';
import { legacyThemeKey } from '../records/legacy';
import { Refusal } from '../records/refusal';
import { task, workspace } from '../test/record-fixtures';
import type { FileChangeEvent } from '../records/types';
import {
  deferred,
  fakeApi,
  memoryStorage,
  nativeEngine,
  readyStatus,
  settle,
  snapshot,
  type FakeApi,
} from '../test/fake-api';
import { WorkspaceStoreEngine } from '../store/engine';
import { BrowserBackend } from './browser';
import { changeQuietMs } from './list-refresh';

async function startedNative(api = fakeApi(), extra = {}, open: string[] = []) {
  const engine = nativeEngine(api, extra);
  const cleanup = engine.start();
  // The notes a Notes view would have open: outside changes are handed on only for those.
  engine.operations.registerOpenPaths('test-tabs', () => open);
  await settle();
  return { api, engine, store: engine.operations, state: () => engine.getSnapshot(), cleanup };
}

describe('desktop start-up', () => {
  it('loads a ready Workspace and subscribes', async () => {
    const api = fakeApi();
    api.loadSnapshot.mockResolvedValue(
      snapshot({ dailyRevisions: { '2024-05-01': 'rev1' }, dailyConfig: { folder: 'Journal', layout: 'flat' } }),
    );
    api.listFiles.mockResolvedValue([{ relativePath: 'Notes/a.md', name: 'a.md', extension: 'md', size: 1, modifiedAtMs: null }]);
    api.listDirectories.mockResolvedValue(['Notes']);
    const { state, store } = await startedNative(api);

    expect(state()).toMatchObject({
      ready: true,
      storageHealth: 'ready',
      lastError: null,
      workspaceStatus: readyStatus,
      files: [{ relativePath: 'Notes/a.md' }],
      directories: ['Notes'],
      dailyConfig: { folder: 'Journal', layout: 'flat' },
    });
    expect(state().data.workspace).toEqual({ name: 'Mine', storageMode: 'native' });
    expect(api.subscriptions).toBe(1);
    // The revision from the snapshot is what the next Daily save expects.
    await store.saveDailyNote('2024-05-01', 'x');
    expect(api.saveDaily).toHaveBeenCalledWith('2024-05-01', 'x', 'rev1', false);
  });

  it("shows a ready status's message as a start-up warning until another Workspace opens", async () => {
    const api = fakeApi();
    const warning = 'These temporary files from an interrupted save could not be moved into the recovery folder and were left where they are: Notes/ro/.a.md.vexo-tmp-7-1-3.';
    api.bootstrap.mockResolvedValue({ ...readyStatus, message: warning });
    api.activate.mockImplementation(async (path: string) => ({ ...readyStatus, path, message: path === '/tmp/stuck' ? warning : null }));
    const { state, store } = await startedNative(api);
    expect(state()).toMatchObject({ ready: true, storageHealth: 'ready', lastError: null, warnings: [warning] });
    expect(state().workspaceStatus?.message).toBeNull();

    await store.activateWorkspace('/tmp/other', false);
    expect(state().warnings).toEqual([]);
    await store.activateWorkspace('/tmp/stuck', false);
    expect(state().warnings).toEqual([warning]);
  });

  it('stays on the first-run screen for a Workspace that needs confirmation, and still subscribes', async () => {
    const api = fakeApi();
    const status = { ...readyStatus, state: 'needs-confirmation' as const, message: 'This folder already contains files.' };
    api.bootstrap.mockResolvedValue(status);
    const { state } = await startedNative(api);
    expect(state()).toMatchObject({
      ready: true,
      workspaceStatus: status,
      lastError: status.message,
      storageHealth: 'error',
    });
    expect(state().data.workspace.storageMode).toBe('native');
    expect(api.loadSnapshot).not.toHaveBeenCalled();
    expect(api.subscriptions).toBe(1);
  });

  it('after a failed start-up, subscribes once a Workspace becomes active', async () => {
    const api = fakeApi();
    api.loadSnapshot.mockRejectedValueOnce('Board data is invalid.');
    const { state, store } = await startedNative(api);
    expect(state()).toMatchObject({ ready: true, workspaceStatus: null, lastError: 'Board data is invalid.', storageHealth: 'error' });
    expect(api.subscriptions).toBe(0);

    await store.activateWorkspace('/tmp/other', false);
    expect(state().workspaceStatus).toMatchObject({ state: 'ready', path: readyStatus.path });
    expect(api.subscriptions).toBe(1);
    await store.returnToDefaultWorkspace(false);
    expect(api.subscriptions).toBe(1);
  });

  it('bootstraps once across a repeated start-up and unsubscribes on cleanup', async () => {
    const api = fakeApi();
    const engine = nativeEngine(api);
    const commits: unknown[] = [];
    engine.subscribe(() => commits.push(engine.getSnapshot().workspaceStatus));
    engine.start()();
    const cleanup = engine.start();
    await settle();
    expect(api.bootstrap).toHaveBeenCalledTimes(1);
    expect(api.loadSnapshot).toHaveBeenCalledTimes(1);
    expect(api.subscriptions).toBe(1);
    expect(engine.getSnapshot().ready).toBe(true);
    cleanup();
    await settle();
    expect(api.unsubscribed).toBe(1);
  });
});

describe('browser start-up', () => {
  function browserEngine(factory: IDBFactory | undefined, storage = memoryStorage()) {
    return new WorkspaceStoreEngine({
      native: false,
      api: fakeApi(),
      indexedDB: () => factory,
      localStorage: () => storage,
      now: () => new Date('2024-05-02T10:00:00.000Z'),
    });
  }

  it('shows what local storage holds when IndexedDB is missing, and refuses every write', async () => {
    const engine = browserEngine(undefined, memoryStorage({ [legacyThemeKey]: 'light' }));
    engine.start();
    await settle();
    expect(engine.getSnapshot()).toMatchObject({
      ready: true,
      lastError: 'IndexedDB is unavailable in this browser.',
      storageHealth: 'error',
    });
    expect(engine.getSnapshot().data.settings.theme).toBe('light');
    expect(await engine.operations.saveDailyNote('2024-05-02', 'x')).toEqual({
      ok: false,
      error: 'IndexedDB storage is not available. Your edit remains in the editor but was not saved.',
    });
  });

  it('opens IndexedDB, writes through it, and records a backup', async () => {
    const factory = new IDBFactory();
    const engine = browserEngine(factory);
    engine.start();
    await settle();
    await vi.waitFor(() => expect(engine.getSnapshot().ready).toBe(true));
    expect(engine.getSnapshot().storageHealth).toBe('ready');

    expect(await engine.operations.saveDailyNote('2024-05-02', 'hello')).toEqual({ ok: true });
    expect(engine.getSnapshot().storageHealth).toBe('backup-recommended');
    expect(await engine.operations.markBackupCreated()).toEqual({ ok: true });
    expect(engine.getSnapshot()).toMatchObject({ storageHealth: 'ready', lastBackupAt: '2024-05-02T10:00:00.000Z' });

    const reopened = browserEngine(factory);
    reopened.start();
    await vi.waitFor(() => expect(reopened.getSnapshot().ready).toBe(true));
    expect(reopened.getSnapshot().data.dailyNotes).toEqual({ '2024-05-02': 'hello' });
    expect(reopened.getSnapshot().lastBackupAt).toBe('2024-05-02T10:00:00.000Z');
  });

  it('hands the sidebar no search of note files, where the desktop store searches through the native side', async () => {
    const browser = browserEngine(new IDBFactory());
    expect(browser.operations.searchNoteFiles).toBeNull();

    const { api, store } = await startedNative();
    api.searchNotes.mockResolvedValue(['Notes/a.md']);
    expect(await store.searchNoteFiles?.('plan')).toEqual(['Notes/a.md']);
    expect(api.searchNotes).toHaveBeenCalledWith('plan');
  });

  it('a replace with a drawing still to be written writes it first and goes on, where nothing runs beside the page', async () => {
    const storage = memoryStorage();
    const engine = browserEngine(new IDBFactory(), storage);
    engine.start();
    await vi.waitFor(() => expect(engine.getSnapshot().ready).toBe(true));
    const download = vi.spyOn(BrowserBackend.prototype, 'downloadFile').mockResolvedValue({ downloaded: true, path: null });
    // An open drawing whose last stroke is not written yet: the copy taken first must hold it.
    engine.operations.registerFlush('tabs', async () => {
      await engine.operations.saveInk('Notes/A.md', '{"strokes":[1]}', null);
      return { ok: true };
    });
    const backup = { format: 'vexo-daily-backup', exportedAt: '2024-05-02T10:00:00.000Z', data: workspace() } as const;
    expect(await engine.operations.backupRestore.replace(backup, new Date('2024-05-02T10:00:00.000Z'))).toMatchObject({ ok: true });
    expect(download).toHaveBeenCalledTimes(1);
    expect(storage.getItem('harrowmere-ink:Notes/A.md')).toBe('{"strokes":[1]}');
    download.mockRestore();
  });

  it('searches the Daily notes it keeps by their lower-cased text', async () => {
    const engine = browserEngine(new IDBFactory());
    engine.start();
    await vi.waitFor(() => expect(engine.getSnapshot().ready).toBe(true));
    await engine.operations.saveDailyNote('2024-05-02', 'Grüße from the PLAN');
    await engine.operations.saveDailyNote('2024-05-03', 'nothing');
    expect(await engine.operations.searchNotes('GRÜSSE')).toEqual([]);
    expect(await engine.operations.searchNotes('plan')).toEqual([expect.stringMatching(/(^|\/)2024-05-02\.md$/)]);
  });
});

describe('change routing', () => {
  const dailyPath = 'Daily/2026/05/2026-05-01.md';
  it.each<[string, FileChangeEvent, { exists?: boolean; change: FileChangeEvent | null; refresh: boolean; reload: boolean }]>([
    ['a Daily note with "\\" separators', { kind: 'modified', relativePath: 'Daily\\2026\\05\\2026-05-01.md' }, { change: { kind: 'modified', relativePath: dailyPath }, refresh: true, reload: false }],
    ['a Daily note that is gone when read back', { kind: 'modified', relativePath: dailyPath }, { exists: false, change: { kind: 'removed', relativePath: dailyPath }, refresh: true, reload: false }],
    ['a removed Daily note', { kind: 'removed', relativePath: dailyPath }, { change: { kind: 'removed', relativePath: dailyPath }, refresh: true, reload: false }],
    ['the Board file', { kind: 'modified', relativePath: '.harrowmere/board.json' }, { change: null, refresh: false, reload: true }],
    ['the Board file of the older hidden folder', { kind: 'changed', relativePath: '.vexo-daily/board.json' }, { change: null, refresh: false, reload: true }],
    ['the Board file in other letter case', { kind: 'modified', relativePath: '.harrowmere/Board.json' }, { change: null, refresh: false, reload: false }],
    ['hidden settings', { kind: 'modified', relativePath: '.harrowmere/settings.json' }, { change: null, refresh: false, reload: false }],
    ['an image', { kind: 'created', relativePath: 'Notes/Image.PNG' }, { change: null, refresh: true, reload: false }],
    ['a text note', { kind: 'created', relativePath: 'Notes/Plan.TXT' }, { change: { kind: 'created', relativePath: 'Notes/Plan.TXT' }, refresh: true, reload: false }],
  ])('%s', async (_name, event, expected) => {
    const api = fakeApi();
    if (expected.exists === false) api.readDaily.mockResolvedValue({ ...(await api.readDaily('2026-05-01')), exists: false });
    const { state } = await startedNative(api, {}, [dailyPath, 'Notes/Plan.TXT']);
    api.listFiles.mockClear();
    api.loadSnapshot.mockClear();
    vi.useFakeTimers();
    try {
      api.emit(event);
      // Lists are refreshed once the changes pause.
      await vi.advanceTimersByTimeAsync(changeQuietMs);
    } finally {
      vi.useRealTimers();
    }
    expect(state().externalChange).toEqual(expected.change);
    // A reload lists the files as part of the snapshot.
    expect(api.listFiles).toHaveBeenCalledTimes(Number(expected.refresh) + Number(expected.reload));
    expect(api.loadSnapshot).toHaveBeenCalledTimes(expected.reload ? 1 : 0);
  });

  it('a reload whose Daily location is unchanged keeps the rendered location object', async () => {
    const api = fakeApi();
    api.loadSnapshot.mockImplementation(async () => snapshot({ dailyConfig: { folder: 'Journal', layout: 'flat' } }));
    const { state } = await startedNative(api);
    const before = state().dailyConfig;
    api.emit({ kind: 'modified', relativePath: '.harrowmere/board.json' });
    await settle();
    expect(api.loadSnapshot).toHaveBeenCalledTimes(2);
    expect(state().dailyConfig).toBe(before);

    api.loadSnapshot.mockResolvedValueOnce(snapshot({ dailyConfig: { folder: 'Journal', layout: 'year-month' } }));
    api.emit({ kind: 'modified', relativePath: '.harrowmere/board.json' });
    await settle();
    expect(state().dailyConfig).toEqual({ folder: 'Journal', layout: 'year-month' });
  });

  it('reports a Daily change with its own kind when the read-back fails', async () => {
    const api = fakeApi();
    const { state } = await startedNative(api, {}, [dailyPath]);
    api.readDaily.mockRejectedValueOnce('Daily date is not a real calendar date.');
    api.emit({ kind: 'modified', relativePath: dailyPath });
    await settle();
    expect(state().externalChange).toEqual({ kind: 'modified', relativePath: dailyPath });
  });
});

describe('a batch of outside changes', () => {
  const dailyPath = 'Daily/2024/05/2024-05-02.md';

  /** Every change the store hands to the Notes view until none is left, clearing each. */
  function handedOn(engine: WorkspaceStoreEngine): FileChangeEvent[] {
    const out: FileChangeEvent[] = [];
    for (let change = engine.getSnapshot().externalChange; change; change = engine.getSnapshot().externalChange) {
      out.push(change);
      engine.clearExternalChange(change);
    }
    return out;
  }

  it('costs one list refresh and hands on changes only for open notes, at them or below a changed folder', async () => {
    const api = fakeApi();
    const { engine, state } = await startedNative(api, {}, ['Notes/A.md', 'Projects/Deep/Plan.md', 'Other/Kept.md']);
    api.listFiles.mockClear();
    const renders = vi.fn();
    engine.subscribe(renders);
    vi.useFakeTimers();
    try {
      api.emit(
        ...Array.from({ length: 3000 }, (_, index) => ({ kind: 'created' as const, relativePath: `Inbox/n${index}.md` })),
        { kind: 'modified', relativePath: 'notes/a.md' },
        { kind: 'removed', relativePath: 'Projects' },
        { kind: 'changed', relativePath: 'Flood' },
        { kind: 'modified', relativePath: 'Other' },
      );
      // The view is shown the first change once, not once per change of the batch.
      expect(renders).toHaveBeenCalledTimes(1);
      await vi.advanceTimersByTimeAsync(changeQuietMs);
    } finally {
      vi.useRealTimers();
    }
    expect(api.listFiles).toHaveBeenCalledTimes(1);
    // An open note below a changed folder is read again: its kind is found by the read.
    expect(handedOn(engine)).toEqual([
      { kind: 'modified', relativePath: 'notes/a.md' },
      { kind: 'modified', relativePath: 'Projects/Deep/Plan.md' },
      { kind: 'modified', relativePath: 'Other/Kept.md' },
    ]);
    expect(state().externalChange).toBeNull();
  });

  it('the whole Workspace changed: every open note is read again and the Board is taken anew', async () => {
    const api = fakeApi();
    api.loadSnapshot.mockResolvedValue(snapshot({ dailyRevisions: { '2024-05-02': 'r' } }));
    const { engine, state } = await startedNative(api, {}, ['Notes/A.md', dailyPath]);
    api.loadSnapshot.mockClear();
    api.loadSnapshot.mockResolvedValue(snapshot({ data: workspace({ tasks: [task('synced')] }) }));
    api.emit({ kind: 'changed', relativePath: '' });
    await settle();
    expect(handedOn(engine)).toEqual([
      { kind: 'modified', relativePath: 'Notes/A.md' },
      { kind: 'modified', relativePath: dailyPath },
    ]);
    expect(state().data.tasks.map((entry) => entry.id)).toEqual(['synced']);
    // The Daily revisions the page holds stay: a save typed on the old text meets any change as a conflict.
    expect(engine.dailyRevisions.get('2024-05-02')).toBe('r');
  });

  it.each<[string, boolean, boolean, FileChangeEvent['kind'] | null]>([
    ['a Daily note the page read, still there', true, true, 'modified'],
    ['a Daily note the page read, now gone', true, false, 'removed'],
    ['a Daily note the page never saw on disk, now there', false, true, 'created'],
    ['a Daily note the page never saw on disk, still absent', false, false, null],
  ])('an open Daily note below a changed folder: %s', async (_name, known, exists, kind) => {
    const api = fakeApi();
    api.loadSnapshot.mockResolvedValue(snapshot({ dailyRevisions: known ? { '2024-05-02': 'r' } : {} }));
    api.readDaily.mockImplementation(async (date: string) => ({
      date, relativePath: dailyPath, content: exists ? 'text' : '', exists, revision: exists ? 'r2' : null,
      encoding: 'utf-8', writableAsUtf8: true, modifiedAtMs: null,
    }));
    const { engine } = await startedNative(api, {}, [dailyPath]);
    api.emit({ kind: 'modified', relativePath: 'Daily' });
    await settle();
    expect(handedOn(engine)).toEqual(kind === null ? [] : [{ kind, relativePath: dailyPath }]);
  });

  it("shows the watcher's word on itself after the start-up warnings, until it takes it back", async () => {
    const api = fakeApi();
    api.bootstrap.mockResolvedValue({ ...readyStatus, message: 'Some temporary files were left.' });
    const { state } = await startedNative(api);
    api.emitBatch({ changes: [], watch: { state: 'gone', message: 'The Workspace folder is gone.' } });
    expect(state().warnings).toEqual(['Some temporary files were left.', 'The Workspace folder is gone.']);
    api.emitBatch({ changes: [{ kind: 'changed', relativePath: '' }], watch: { state: 'watching', message: null } });
    expect(state().warnings).toEqual(['Some temporary files were left.']);
  });
});

describe('list refresh', () => {
  const entry = (relativePath: string) => ({ relativePath, name: relativePath, extension: 'md', size: 1, modifiedAtMs: 1 });

  it('lists once for a burst of outside changes and shows the last; a save waits only for its own listing', async () => {
    const api = fakeApi();
    const { state, store } = await startedNative(api);
    api.listFiles.mockClear();
    let onDisk: string[] = [];
    const held: Array<() => void> = [];
    api.listFiles.mockImplementation(() => {
      const seen = onDisk.map(entry);
      return new Promise((resolve) => held.push(() => resolve(seen)));
    });
    const release = async () => {
      while (held.length > 0) held.shift()!();
      await vi.advanceTimersByTimeAsync(0);
    };
    vi.useFakeTimers();
    try {
      for (let index = 0; index < 1000; index += 1) {
        onDisk = [...onDisk, `Inbox/n${index}.md`];
        api.emit({ kind: 'created', relativePath: `Inbox/n${index}.md` });
        if (index % 100 === 99) await vi.advanceTimersByTimeAsync(90);
      }
      await vi.advanceTimersByTimeAsync(1000);
      expect(api.listFiles).toHaveBeenCalledTimes(1);

      // A save while that listing is out: its own refresh lists again after it, at once.
      onDisk = [...onDisk, 'Notes/saved.md'];
      const saved = store.saveFile('Notes/saved.md', 'text');
      await release();
      expect(api.listFiles).toHaveBeenCalledTimes(2);
      await release();
      await expect(saved).resolves.toEqual({ ok: true });
      expect(state().files).toHaveLength(1001);
      await vi.advanceTimersByTimeAsync(2000);
      expect(api.listFiles).toHaveBeenCalledTimes(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it('shows a switched-to Workspace only with its own lists, and drops older lists that answer late', async () => {
    const api = fakeApi();
    api.listDirectories.mockResolvedValue(['Old']);
    const engine = nativeEngine(api);
    engine.start();
    await settle();
    const seen: Array<[string | null, string[]]> = [];
    engine.subscribe(() => {
      const now = engine.getSnapshot();
      seen.push([now.workspaceStatus?.path ?? null, now.directories]);
    });
    const late = deferred<string[]>();
    api.listDirectories.mockReturnValueOnce(late.promise);
    const refreshed = engine.operations.refreshWorkspaceFiles();
    api.loadSnapshot.mockResolvedValue(snapshot({ workspacePath: '/tmp/other' }));
    api.listDirectories.mockResolvedValue(['New']);
    await engine.operations.activateWorkspace('/tmp/other', false);
    late.resolve(['Old']);
    await refreshed;
    expect(engine.getSnapshot().directories).toEqual(['New']);
    expect(seen.filter(([path]) => path === '/tmp/other').every(([, directories]) => directories[0] === 'New')).toBe(true);
  });
});

describe('outside changes of open notes', () => {
  it('keeps every unhandled change, the latest per path, and clears only the one handled', async () => {
    const { api, store, state } = await startedNative(fakeApi(), {}, ['Notes/A.md', 'Notes/B.md']);
    const first = { kind: 'modified', relativePath: 'Notes/A.md' } as const;
    api.emit(first);
    api.emit({ kind: 'created', relativePath: 'Notes/B.md' });
    const newer = { kind: 'removed', relativePath: 'notes/a.md' } as const;
    api.emit(newer);
    await settle();
    expect(state().externalChange).toEqual(newer);
    await store.readDailyNote('2024-05-02');
    await store.saveDailyNoteCopy('2024-05-02', 'x');
    expect(state().externalChange).toEqual(newer);
    // A handler that read the older report leaves the newer one of its path in place.
    store.clearExternalChange(first);
    expect(state().externalChange).toEqual(newer);
    store.clearExternalChange(state().externalChange!);
    expect(state().externalChange).toEqual({ kind: 'created', relativePath: 'Notes/B.md' });
    store.clearExternalChange(state().externalChange!);
    expect(state().externalChange).toBeNull();
  });
});

describe('direct writes around switches and moves', () => {
  it('refuses a note or ink write asked during a switch, and shows the new status only with its snapshot', async () => {
    const api = fakeApi();
    const { engine, store, state } = await startedNative(api);
    const sent = deferred<typeof readyStatus>();
    api.activate.mockReturnValueOnce(sent.promise);
    api.loadSnapshot.mockResolvedValueOnce(snapshot({ dailyConfig: { folder: 'Journal', layout: 'flat' }, workspacePath: '/tmp/other' }));
    const switching = store.activateWorkspace('/tmp/other', false);
    await settle();
    expect(state().switching).toBe(true);
    expect(await store.saveFile('Notes/A.md', 'late')).toEqual({
      ok: false,
      error: 'The Workspace changed before this edit was saved. It was not written into the other Workspace.',
    });
    await expect(store.saveInk('Notes/A.md', '{}', null)).rejects.toThrow('The Workspace changed');
    // Every render that shows the new Workspace already has its Daily location.
    const seen: string[] = [];
    engine.subscribe(() => {
      if (state().workspaceStatus?.path === '/tmp/other') seen.push(state().dailyConfig.folder);
    });
    sent.resolve({ ...readyStatus, path: '/tmp/other', isDefault: false });
    await switching;
    expect(seen.length).toBeGreaterThan(0);
    expect(new Set(seen)).toEqual(new Set(['Journal']));
    expect(state().switching).toBe(false);
    expect(api.saveFile).not.toHaveBeenCalled();
    expect(api.saveInk).not.toHaveBeenCalled();
  });

  it('holds a note or ink write asked during a folder move and sends it under the moved path', async () => {
    const api = fakeApi();
    const { store } = await startedNative(api);
    const moved = deferred<string>();
    api.moveFolder.mockReturnValueOnce(moved.promise);
    const moving = store.moveFolder('Notes', 'Archive/Notes');
    await settle();
    const save = store.saveFile('Notes/Sub/A.md', 'text');
    const ink = store.saveInk('Notes/A.md', '{}', 'r1');
    await settle();
    expect(api.saveFile).not.toHaveBeenCalled();
    moved.resolve('Archive/Notes');
    await moving;
    expect(await save).toEqual({ ok: true });
    await ink;
    expect(api.saveFile).toHaveBeenCalledWith('Archive/Notes/Sub/A.md', 'text', null, false);
    expect(api.saveInk).toHaveBeenCalledWith('Archive/Notes/A.md', '{}', 'r1');
  });
});

describe('direct writes and the window around a restore, merge or import', () => {
  const backup = { format: 'vexo-daily-backup', exportedAt: '2024-05-02T10:00:00.000Z', data: workspace(), files: { 'Notes/A.md': 'restored' } } as const;

  it('holds a note or ink write asked while a restore runs until the restore has answered', async () => {
    const api = fakeApi();
    const { store } = await startedNative(api);
    const replaced = deferred<void>();
    api.replaceSnapshot.mockReturnValueOnce(replaced.promise);
    const restoring = store.backupRestore.replace(backup, new Date());
    await settle();
    expect(api.replaceSnapshot).toHaveBeenCalled();
    const save = store.saveFile('Notes/A.md', 'typed meanwhile');
    const ink = store.saveInk('Notes/A.md', '{}', null);
    await settle();
    expect(api.saveFile).not.toHaveBeenCalled();
    expect(api.saveInk).not.toHaveBeenCalled();
    replaced.resolve();
    expect(await restoring).toEqual({ ok: true, keptAs: null });
    await Promise.all([save, ink]);
    // The restore's last step, its note files, went before the held write.
    expect(api.importFileBundle.mock.invocationCallOrder[0]).toBeLessThan(api.saveFile.mock.invocationCallOrder[0]);
  });

  it('a close waits for the restore under way and says so, and no other starts until the close is called off', async () => {
    const api = fakeApi();
    let closeHandler: ((mode: 'ask' | 'end') => Promise<boolean>) | null = null;
    const { store, state } = await startedNative(api, { setCloseHandler: (fn: (mode: 'ask' | 'end') => Promise<boolean>) => (closeHandler = fn) });
    const unsaved = { key: 'tab', path: 'Notes/B.md', title: 'B', content: 'unsaved', blocked: true };
    store.registerUnsavedCheck('tabs', () => [unsaved]);
    const imported = deferred<{ imported: number; skipped: number; copied: number }>();
    api.importFileBundle.mockReturnValueOnce(imported.promise);
    const restoring = store.backupRestore.replace(backup, new Date());
    await settle();
    let answer: boolean | null = null;
    const closing = closeHandler!('ask').then((mayClose) => (answer = mayClose));
    await settle();
    expect(answer).toBeNull();
    expect(state().closeWaitsForTransfer).toBe(true);
    // One asked for now would be cut off when the window goes.
    await expect(store.backupRestore.merge(backup, 'current', new Date())).rejects.toThrow('Nothing was brought in: Harrowmere is closing.');
    expect(api.migrate).not.toHaveBeenCalled();

    imported.resolve({ imported: 1, skipped: 0, copied: 0 });
    await Promise.all([restoring, closing]);
    expect(state().closeWaitsForTransfer).toBe(false);
    // The unsaved text keeps the window open: the user may bring a backup in again.
    expect(answer).toBe(false);
    expect(state().unsavedAtClose).toEqual(['B']);
    await store.backupRestore.merge(backup, 'current', new Date());
    expect(api.migrate).toHaveBeenCalledTimes(1);
  });

  it('an end that cannot ask keeps every text not on disk before it waits for the restore, and no copy of a text saved after it', async () => {
    const api = fakeApi();
    let closeHandler: ((mode: 'ask' | 'end') => Promise<boolean>) | null = null;
    const { store } = await startedNative(api, { setCloseHandler: (fn: (mode: 'ask' | 'end') => Promise<boolean>) => (closeHandler = fn) });
    let typed = [{ key: 'tab', path: 'Notes/B.md', title: 'B', content: 'typed', blocked: false }];
    store.registerUnsavedCheck('tabs', () => typed);
    // Its save goes through once the restore has answered.
    store.registerFlush('tabs', async () => {
      typed = [];
      return { ok: true };
    });
    const imported = deferred<{ imported: number; skipped: number; copied: number }>();
    api.importFileBundle.mockReturnValueOnce(imported.promise);
    const restoring = store.backupRestore.replace(backup, new Date());
    await settle();
    const closing = closeHandler!('end');
    await settle();
    expect(api.keepUnsavedText).toHaveBeenCalledWith('tab', 'Notes/B.md', 'typed');
    expect(api.dropUnsavedText).not.toHaveBeenCalled();

    imported.resolve({ imported: 1, skipped: 0, copied: 0 });
    await restoring;
    expect(await closing).toBe(true);
    expect(api.dropUnsavedText).toHaveBeenCalledWith('tab');
  });
});

describe('persistence queue', () => {
  it('chains Daily saves: the second sends the revision the first brought back', async () => {
    const { api, store, state } = await startedNative();
    const first = store.saveDailyNote('2024-05-02', 'one');
    const second = store.saveDailyNote('2024-05-02', 'one two');
    expect(state().storageHealth).toBe('saving');
    expect(await Promise.all([first, second])).toEqual([{ ok: true }, { ok: true }]);
    expect(api.saveDaily.mock.calls.map((call) => call[2])).toEqual([null, 'new+']);
    expect(state().data.dailyNotes).toEqual({ '2024-05-02': 'one two' });
    expect(state().storageHealth).toBe('ready');

    api.saveDaily.mockResolvedValueOnce({ relativePath: 'x', revision: null, recoveryPath: null, deleted: false });
    await store.saveDailyNote('2024-05-02', '   ');
    expect(state().data.dailyNotes).toEqual({});
    await store.saveDailyNote('2024-05-02', 'again');
    expect(api.saveDaily.mock.calls.at(-1)?.[2]).toBeNull();
  });

  it('a refused write commits nothing, reports the text as it came with its code, and the queue goes on', async () => {
    const { api, store, state } = await startedNative();
    api.saveDaily.mockRejectedValueOnce(new Refusal('EXTERNAL_CHANGE|This file changed outside Harrowmere.', 'other', 'EXTERNAL_CHANGE'));
    const refused = store.saveDailyNote('2024-05-02', 'mine');
    const next = store.setTheme('light');
    expect(await refused).toEqual({
      ok: false,
      error: 'EXTERNAL_CHANGE|This file changed outside Harrowmere.',
      code: 'EXTERNAL_CHANGE',
      kind: 'other',
    });
    expect(await next).toEqual({ ok: true });
    expect(state().data.dailyNotes).toEqual({});
    expect(state().data.settings.theme).toBe('light');
    expect(state().lastError).toBeNull();
    expect(api.saveSettings).toHaveBeenCalledWith('Mine', 'light');
  });

  it('a failed list refresh after a saved note is reported on its own', async () => {
    const { api, store, state } = await startedNative();
    api.listFiles.mockRejectedValueOnce('Permission denied (os error 13)');
    expect(await store.saveDailyNote('2024-05-02', 'kept')).toEqual({ ok: true });
    expect(state().data.dailyNotes).toEqual({ '2024-05-02': 'kept' });
    expect(state().storageHealth).toBe('ready');
    expect(state().lastError).toBe(
      'The change was saved, but the list of Workspace files could not be refreshed: Permission denied (os error 13)',
    );
    api.listFiles.mockRejectedValueOnce('Permission denied (os error 13)');
    expect(await store.createFile('Notes', 'Plan')).toBe('Notes/Plan.md');
  });

  // A switch that only asked for confirmation left the Workspace active, so a write asked for
  // meanwhile belongs to it.
  it.each([
    {
      switchTo: 'another Workspace',
      allowNonEmpty: true,
      status: { ...readyStatus, path: '/tmp/other' },
      typed: 'typed in the old Workspace',
      late: { ok: false, error: 'The Workspace changed before this edit was saved. It was not written into the other Workspace.' },
      committed: {},
    },
    {
      switchTo: 'a folder that asks for confirmation',
      allowNonEmpty: false,
      status: { ...readyStatus, state: 'needs-confirmation' as const, path: '/tmp/full', message: 'This folder is not empty.' },
      typed: 'typed in the still active Workspace',
      late: { ok: true },
      committed: { '2024-05-02': 'typed in the still active Workspace' },
    },
  ])('a write asked for during a switch to $switchTo answers $late.ok', async ({ allowNonEmpty, status, typed, late, committed }) => {
    const { api, store, state } = await startedNative();
    const activation = deferred<typeof readyStatus>();
    api.activate.mockReturnValueOnce(activation.promise);
    const switching = store.activateWorkspace(status.path, allowNonEmpty);
    await settle();
    expect(api.activate).toHaveBeenCalled();
    const asked = store.saveDailyNote('2024-05-02', typed);
    activation.resolve(status);
    expect((await switching).state).toBe(status.state);
    expect(await asked).toEqual(late);
    if (!late.ok) expect(api.saveDaily).not.toHaveBeenCalled();
    expect(state().data.dailyNotes).toEqual(committed);
    // Writes asked for in the Workspace now active go through.
    expect(await store.saveDailyNote('2024-05-02', 'new')).toEqual({ ok: true });
  });

  it('forgets the last backup time when another Workspace opens, not when the switch only asked', async () => {
    const { api, store, state } = await startedNative();
    await store.markBackupCreated();
    api.activate.mockResolvedValueOnce({ ...readyStatus, state: 'needs-confirmation', path: '/tmp/full', message: 'This folder is not empty.' });
    await store.activateWorkspace('/tmp/full', false);
    expect(state().lastBackupAt).not.toBeNull();
    await store.activateWorkspace('/tmp/other', true);
    expect(state().lastBackupAt).toBeNull();
  });


  it('a snapshot reload never overwrites a write that committed after it was asked for', async () => {
    const { api, store, state } = await startedNative();
    const stale = deferred<ReturnType<typeof snapshot>>();
    api.loadSnapshot.mockReturnValueOnce(stale.promise);
    api.emit({ kind: 'modified', relativePath: '.harrowmere/board.json' });
    const theme = store.setTheme('light');
    await settle();
    stale.resolve(snapshot({ data: workspace({ tasks: [task('outside')] }) }));
    expect(await theme).toEqual({ ok: true });
    expect(state().data.settings.theme).toBe('light');
    expect(state().data.tasks.map((entry) => entry.id)).toEqual(['outside']);
  });

  it('a Daily re-read asked before a save never puts its older text and revision over the save', async () => {
    const { api, store, state } = await startedNative();
    const held = deferred<Awaited<ReturnType<FakeApi['readDaily']>>>();
    api.readDaily.mockReturnValueOnce(held.promise);
    const reread = store.readDailyNote('2024-05-02');
    const saved = store.saveDailyNote('2024-05-02', 'typed');
    await settle();
    held.resolve({ ...(await api.readDaily('2024-05-02')), content: 'older', revision: 'r-older' });
    expect((await reread).content).toBe('older');
    expect(await saved).toEqual({ ok: true });
    expect(state().data.dailyNotes).toEqual({ '2024-05-02': 'typed' });
    // The typed text was not based on what the read brought: it goes out with the revision known when it was asked.
    expect(api.saveDaily.mock.calls.map((call) => call[2])).toEqual([null]);
    await store.saveDailyNote('2024-05-02', 'typed more');
    expect(api.saveDaily.mock.calls.at(-1)?.[2]).toBe('new+');
  });

  it('a Daily save sends the revision its text was typed on, not one read from disk while it waited', async () => {
    const api = fakeApi();
    api.loadSnapshot.mockResolvedValue(snapshot({ dailyRevisions: { '2024-05-02': 'r0' } }));
    const { store } = await startedNative(api);
    const board = deferred<undefined>();
    api.saveBoard.mockReturnValueOnce(board.promise);
    const busy = store.addTask('Keeps the queue busy', 'col_todo');
    api.readDaily.mockResolvedValueOnce({ ...(await api.readDaily('2024-05-02')), content: 'outside', revision: 'r-outside' });
    const reread = store.readDailyNote('2024-05-02');
    const saved = store.saveDailyNote('2024-05-02', 'typed on r0');
    board.resolve(undefined);
    await Promise.all([busy, reread, saved]);
    expect(api.saveDaily.mock.calls.map((call) => call[2])).toEqual(['r0']);
  });

  it('a Board change reload takes the tasks but keeps the Daily revisions the page holds', async () => {
    const api = fakeApi();
    api.loadSnapshot.mockResolvedValue(snapshot({ dailyRevisions: { '2024-05-01': 'r0' } }));
    const { store, state } = await startedNative(api);
    api.loadSnapshot.mockResolvedValue(
      snapshot({
        data: workspace({ tasks: [task('outside')], dailyNotes: { '2024-05-01': 'changed outside' } }),
        dailyRevisions: { '2024-05-01': 'r-outside', '2024-05-03': 'r3' },
      }),
    );
    api.emit({ kind: 'modified', relativePath: '.harrowmere/board.json' });
    await settle();
    expect(state().data.tasks.map((entry) => entry.id)).toEqual(['outside']);
    await store.saveDailyNote('2024-05-01', 'typed on r0');
    await store.saveDailyNote('2024-05-03', 'a date the page did not know');
    expect(api.saveDaily.mock.calls.map((call) => call[2])).toEqual(['r0', 'r3']);
  });

  it('updateBoardTasks applies its change to the list committed when it runs', async () => {
    const { api, store, state } = await startedNative();
    api.saveBoard.mockRejectedValueOnce('Board tasks are invalid.');
    const results = await Promise.all([
      store.updateBoardTasks((tasks) => [...tasks, task('a')]),
      store.updateBoardTasks((tasks) => [...tasks, task('b')]),
      store.updateBoardTasks((tasks) => [...tasks, task('c')]),
    ]);
    expect(results).toEqual([{ ok: false, error: 'Board tasks are invalid.' }, { ok: true }, { ok: true }]);
    expect(state().data.tasks.map((entry) => entry.id)).toEqual(['b', 'c']);
  });

  it('a restore sends the data as native, and what it shows is the reloaded snapshot', async () => {
    const { api, store, state } = await startedNative();
    const backup = workspace({ dailyNotes: { '2024-01-01': 'restored' } });
    api.loadSnapshot.mockResolvedValueOnce(snapshot({ data: workspace({ dailyNotes: { '2024-01-01': 'from disk' } }) }));
    expect(await store.restoreData(backup)).toEqual({ ok: true });
    expect(api.replaceSnapshot).toHaveBeenCalledWith({ ...backup, workspace: { ...backup.workspace, storageMode: 'native' } });
    expect(state().data.dailyNotes).toEqual({ '2024-01-01': 'from disk' });
    expect(state().data.workspace.storageMode).toBe('native');
  });

  it('names an empty Workspace name after the app', async () => {
    const { api, store, state } = await startedNative();
    await store.setWorkspaceName('   ');
    expect(api.saveSettings).toHaveBeenCalledWith('Harrowmere Workspace', 'dark');
    expect(state().data.workspace.name).toBe('Harrowmere Workspace');
  });
});

describe('editors, switches and folders', () => {
  it('runs flushers in registration order and stops a switch at the first failure', async () => {
    const { api, store } = await startedNative();
    const order: string[] = [];
    store.registerFlush('a', async () => (order.push('a'), { ok: true }));
    store.registerFlush('b', async () => (order.push('b'), { ok: false, error: 'Resolve the external conflict in x.md before continuing.' }));
    store.registerFlush('c', async () => (order.push('c'), { ok: true }));
    store.registerFlush('a', async () => (order.push('a2'), { ok: true }));
    await expect(store.activateWorkspace('/tmp/other', false)).rejects.toThrow(
      'Workspace switch stopped because the current note could not be saved: Resolve the external conflict in x.md before continuing.',
    );
    expect(order).toEqual(['a2', 'b']);
    expect(api.activate).not.toHaveBeenCalled();
    await expect(store.moveFolder('Notes', 'Archive/Notes')).rejects.toThrow('Workspace switch stopped');
    expect(api.moveFolder).not.toHaveBeenCalled();
  });

  it('leaves the old Workspace on screen no longer when the new one cannot be loaded', async () => {
    const { api, store, state } = await startedNative();
    await store.saveDailyNote('2024-05-02', 'old Workspace text');
    api.loadSnapshot.mockRejectedValueOnce('Board data is invalid.');
    await expect(store.activateWorkspace('/tmp/broken', false)).rejects.toBe('Board data is invalid.');
    expect(state()).toMatchObject({ workspaceStatus: null, lastError: 'Board data is invalid.', storageHealth: 'error' });
    expect(state().data.dailyNotes).toEqual({});
  });

  it('moving the folder that holds the Daily folder saves the new Daily location and re-keys revisions', async () => {
    const api = fakeApi();
    api.loadSnapshot.mockResolvedValue(snapshot({ dailyConfig: { folder: 'Journal/Daily', layout: 'year-month' } }));
    const { store } = await startedNative(api);
    const remaps: string[][] = [];
    store.registerPathRemap('workspace-tabs', (from, to) => remaps.push([from, to]));
    await store.readFile('journal/Plan.md');
    expect(await store.moveFolder('journal', 'Archive/Journal')).toBe('Archive/Journal');
    expect(remaps).toEqual([['journal', 'Archive/Journal']]);
    expect(api.saveDailySettings).toHaveBeenCalledWith('Archive/Journal/Daily', 'year-month');
    expect(api.loadSnapshot).toHaveBeenCalledTimes(2);
    await store.saveFile('Archive/Journal/Plan.md', 'x');
    expect(api.saveFile).toHaveBeenCalledWith('Archive/Journal/Plan.md', 'x', 'read:journal/Plan.md', false);
  });

  it('moving a folder with the Daily folder at the Workspace root leaves the Daily location alone', async () => {
    const api = fakeApi();
    api.loadSnapshot.mockResolvedValue(snapshot({ dailyConfig: { folder: '', layout: 'flat' } }));
    const { store } = await startedNative(api);
    await store.moveFolder('Notes', 'Archive');
    expect(api.saveDailySettings).not.toHaveBeenCalled();
  });

  it('a new file keeps the revision its own save answered', async () => {
    const { api, store } = await startedNative();
    expect(await store.createFile('Notes', ' Plan.TXT ')).toBe('Notes/Plan.TXT');
    expect(api.saveFile).toHaveBeenCalledWith('Notes/Plan.TXT', '', null, false);
    expect(api.readFile).not.toHaveBeenCalled();
    await store.saveFile('Notes/Plan.TXT', 'next');
    expect(api.saveFile).toHaveBeenLastCalledWith('Notes/Plan.TXT', 'next', 'new+', false);
  });

  it('the close handler saves open editors and waits for queued writes', async () => {
    const api = fakeApi();
    let closeHandler: (() => Promise<unknown>) | null = null;
    const { store } = await startedNative(api, { setCloseHandler: (fn: () => Promise<unknown>) => (closeHandler = fn) });
    const pending = deferred<void>();
    api.saveBoard.mockReturnValueOnce(pending.promise);
    const flusher = vi.fn(async () => ({ ok: false as const, error: 'conflict' }));
    store.registerFlush('workspace-tabs', flusher);
    const write = store.updateBoardTasks((tasks) => [...tasks, task('a')]);
    let closed = false;
    const closing = closeHandler!().then(() => (closed = true));
    await settle();
    expect(flusher).toHaveBeenCalled();
    expect(closed).toBe(false);
    pending.resolve();
    await Promise.all([write, closing]);
    expect(closed).toBe(true);
  });
});

export type { FakeApi };
