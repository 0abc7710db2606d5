import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it, vi } from 'vitest';
import { legacyNotesKey, legacyTasksKey, legacyThemeKey } from '../records/legacy';
import { task, workspace } from '../test/record-fixtures';
import { openBrowserDatabase, storeNames } from './idb';
import { BrowserWorkspaceStore, openBrowserWorkspace, readExistingBrowserData } from './store';

const t0 = new Date('2024-03-01T09:00:00.000Z');
const t1 = new Date('2024-03-02T09:00:00.000Z');

function memoryStorage(entries: Record<string, string> = {}) {
  const map = new Map(Object.entries(entries));
  return {
    getItem: (key: string) => map.get(key) ?? null,
    setItem: vi.fn(),
    removeItem: vi.fn(),
  };
}

async function dump(factory: IDBFactory): Promise<Record<string, unknown[]>> {
  const db = await openBrowserDatabase(factory);
  const tx = db.transaction(storeNames, 'readonly');
  const requests = storeNames.map((name) => tx.objectStore(name).getAll());
  await new Promise((resolve) => tx.addEventListener('complete', resolve));
  db.close();
  return Object.fromEntries(storeNames.map((name, index) => [name, requests[index].result]));
}

async function putRaw(factory: IDBFactory, store: string, row: unknown): Promise<void> {
  const db = await openBrowserDatabase(factory);
  const tx = db.transaction(store, 'readwrite');
  tx.objectStore(store).put(row);
  await new Promise((resolve) => tx.addEventListener('complete', resolve));
  db.close();
}

async function expectNothingStored(factory: IDBFactory): Promise<void> {
  expect(Object.values(await dump(factory)).every((rows) => rows.length === 0)).toBe(true);
}

describe('openBrowserWorkspace', () => {
  it('fills an empty browser once, never touching local storage', async () => {
    const factory = new IDBFactory();
    const storage = memoryStorage();
    const opened = await openBrowserWorkspace(storage, factory, t0);
    opened.adapter.close();
    expect(opened).toMatchObject({ health: 'ready', warnings: [], migrationSource: 'empty', lastBackupAt: null });
    expect(storage.setItem).not.toHaveBeenCalled();
    expect(storage.removeItem).not.toHaveBeenCalled();
    const rows = await dump(factory);
    expect(rows.metadata).toEqual([{ key: 'workspace', schemaVersion: 1, initialized: true, updatedAt: t0.toISOString() }]);
    expect(rows.settings).toEqual([{ key: 'app', value: { theme: 'dark' } }]);
    expect(rows.workspace).toEqual([{ key: 'current', value: { name: 'Harrowmere Workspace', storageMode: 'browser' } }]);
    expect(rows.migrationState).toEqual([
      expect.objectContaining({ status: 'complete', source: 'empty', completedAt: t0.toISOString() }),
    ]);
    expect((rows.migrationState[0] as { log: string[] }).log).toHaveLength(2);
  });

  it('imports the legacy keys, then recommends a backup until one is recorded', async () => {
    const factory = new IDBFactory();
    const storage = memoryStorage({
      [legacyNotesKey]: JSON.stringify({ '2024-01-01': 'old' }),
      [legacyThemeKey]: 'nonsense',
    });
    const first = await openBrowserWorkspace(storage, factory, t0);
    expect(first.health).toBe('migration-completed');
    expect(first.warnings).toEqual(['Legacy theme setting was invalid; dark mode was used.']);
    expect(first.data.migration.sourceKeys).toEqual([legacyTasksKey, legacyNotesKey, legacyThemeKey]);
    first.adapter.close();

    const second = await openBrowserWorkspace(storage, factory, t1);
    expect(second.health).toBe('backup-recommended');
    await second.adapter.markBackupCreated(t1);
    await second.adapter.saveDailyNote('2024-01-02', 'new', t1.toISOString());
    second.adapter.close();

    const third = await openBrowserWorkspace(storage, factory, t1);
    third.adapter.close();
    expect(third.health).toBe('ready');
    expect(third.lastBackupAt).toBe(t1.toISOString());
    expect(third.data.dailyNotes).toEqual({ '2024-01-01': 'old', '2024-01-02': 'new' });
  });

  it.each([
    ['a metadata row of schemaVersion 2', 'metadata', { key: 'workspace', schemaVersion: 2, initialized: true, updatedAt: 'x' }],
    [
      'a migration source that has no text form',
      'migrationState',
      { key: 'canonical', status: 'complete', source: { toString: 1 }, startedAt: 'x', log: [] },
    ],
  ])('refuses %s and leaves the records as they are', async (_name, store, row) => {
    const factory = new IDBFactory();
    (await openBrowserWorkspace(memoryStorage(), factory, t0)).adapter.close();
    await putRaw(factory, store, row);
    const before = await dump(factory);
    await expect(openBrowserWorkspace(memoryStorage(), factory, t1)).rejects.toThrow(
      'IndexedDB contains incomplete or corrupt workspace records. Existing records were left untouched.',
    );
    expect(await dump(factory)).toEqual(before);
  });

  it('clears a migration candidate that failed, so the next start retries from local storage', async () => {
    const factory = new IDBFactory();
    const storage = memoryStorage({ [legacyTasksKey]: JSON.stringify({ tasks: [task('a')] }) });
    const spy = vi
      .spyOn(BrowserWorkspaceStore.prototype, 'completeMigration')
      .mockRejectedValueOnce(new Error('IndexedDB migration completion could not be verified.'));
    await expect(openBrowserWorkspace(storage, factory, t0)).rejects.toThrow('could not be verified');
    spy.mockRestore();
    await expectNothingStored(factory);

    const retried = await openBrowserWorkspace(storage, factory, t1);
    retried.adapter.close();
    expect(retried.health).toBe('migration-completed');
    expect(retried.data.tasks).toEqual([task('a')]);
  });

  it('refuses legacy tasks with a repeated id before writing anything', async () => {
    const factory = new IDBFactory();
    const storage = memoryStorage({ [legacyTasksKey]: JSON.stringify({ tasks: [task('a'), task('a', { title: 'B' })] }) });
    await expect(openBrowserWorkspace(storage, factory, t0)).rejects.toThrow('more than once');
    await expectNothingStored(factory);
  });
});

describe('BrowserWorkspaceStore writes', () => {
  async function openFilled(data = workspace({ tasks: [task('a'), task('b')] })) {
    const factory = new IDBFactory();
    const adapter = await BrowserWorkspaceStore.open(factory);
    await adapter.replaceAll(data, t0);
    return { factory, adapter };
  }

  it('deletes the row of a note saved blank, and reads every write back', async () => {
    const { adapter } = await openFilled();
    await adapter.saveDailyNote('2024-01-01', 'text', t1.toISOString());
    expect((await adapter.readData()).dailyNotes).toEqual({ '2024-01-01': 'text' });
    await adapter.saveDailyNote('2024-01-01', '  \n\t', t1.toISOString());
    expect((await adapter.readData()).dailyNotes).toEqual({});
    await adapter.saveSettings({ theme: 'light' }, t1.toISOString());
    await adapter.saveWorkspaceSettings({ name: 'Mine', storageMode: 'browser' }, t1.toISOString());
    const data = await adapter.readData();
    expect([data.settings.theme, data.workspace.name, data.updatedAt]).toEqual(['light', 'Mine', t1.toISOString()]);
    adapter.close();
  });

  it('refuses a task list with a repeated id and keeps the stored tasks', async () => {
    const { adapter } = await openFilled();
    await expect(adapter.saveTasks([task('x'), task('x', { title: 'other' })], t1.toISOString())).rejects.toThrow(
      'Board tasks contain the id "x" more than once. Nothing was written.',
    );
    expect((await adapter.readData()).tasks.map((entry) => entry.id)).toEqual(['a', 'b']);
    adapter.close();
  });

  it('writes the previous data back when a restore does not read back', async () => {
    const { factory, adapter } = await openFilled();
    await adapter.markBackupCreated(t0);
    const before = await dump(factory);
    vi.spyOn(adapter, 'readData').mockResolvedValueOnce(workspace());
    await expect(adapter.replaceAll(workspace({ dailyNotes: { '2024-02-02': 'restored' } }), t1)).rejects.toThrow(
      'Restored workspace could not be verified after read-back.',
    );
    expect(await dump(factory)).toEqual(before);
    expect(adapter.metadata?.lastBackupAt).toBe(t0.toISOString());
    adapter.close();
  });

  it('a restore is recorded as a complete migration from "indexeddb" and keeps the backup time', async () => {
    const { factory, adapter } = await openFilled();
    await adapter.markBackupCreated(t0);
    await adapter.replaceAll(workspace({ migration: { status: 'pending', copiedAt: 'then', sourceKeys: [] } }), t1);
    adapter.close();
    const rows = await dump(factory);
    expect(rows.metadata).toEqual([
      { key: 'workspace', schemaVersion: 1, initialized: true, updatedAt: t1.toISOString(), lastBackupAt: t0.toISOString() },
    ]);
    expect(rows.migrationState).toEqual([
      {
        key: 'canonical',
        status: 'complete',
        source: 'indexeddb',
        startedAt: 'then',
        completedAt: t1.toISOString(),
        log: [`${t1.toISOString()}: workspace restored from a validated backup`],
      },
    ]);
  });
});

describe('readExistingBrowserData', () => {
  it('does not create the database when the browser lists none', async () => {
    const factory = new IDBFactory();
    expect(await readExistingBrowserData(memoryStorage(), factory)).toBeNull();
    expect(await factory.databases()).toEqual([]);
  });

  it('answers stored data, and the legacy data when the database is empty', async () => {
    const filled = new IDBFactory();
    (await openBrowserWorkspace(memoryStorage({ [legacyThemeKey]: 'light' }), filled, t0)).adapter.close();
    expect((await readExistingBrowserData(memoryStorage(), filled))?.settings.theme).toBe('light');

    const legacyOnly = new IDBFactory();
    const data = await readExistingBrowserData(memoryStorage({ [legacyThemeKey]: 'light' }), legacyOnly);
    expect(data?.migration.sourceKeys).toEqual([legacyThemeKey]);
    await expect(readExistingBrowserData(memoryStorage({ [legacyThemeKey]: 'blue' }), legacyOnly)).rejects.toThrow(
      'Existing browser data was found but could not be validated. It was left untouched.',
    );
  });
});
