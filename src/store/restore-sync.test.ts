import { describe, expect, it } from 'vitest';
import type { FileChangeEvent, FileEntry } from '../records/types';
import { workspace } from '../test/record-fixtures';
import { fakeApi, nativeEngine, settle, snapshot } from '../test/fake-api';

function entry(relativePath: string): FileEntry {
  return { relativePath, name: relativePath.split('/').pop()!, extension: 'md', size: 1, modifiedAtMs: null };
}

// Before: a Daily note of 1 May and two notes the tabs read. The restore rewrites the Daily
// note and one note, and moves the other note to recovery.
async function restoredStore() {
  const api = fakeApi();
  api.loadSnapshot.mockResolvedValue(
    snapshot({ data: workspace({ dailyNotes: { '2024-05-01': 'old day', '2024-05-03': 'gone day' } }), dailyRevisions: { '2024-05-01': 'd1', '2024-05-03': 'd3' } }),
  );
  api.listFiles.mockResolvedValue([entry('Notes/a.md'), entry('Notes/b.md'), entry('Notes/same.md')]);
  const engine = nativeEngine(api);
  engine.start();
  await settle();
  const store = engine.operations;
  await store.readFile('Notes/a.md');
  await store.readFile('Notes/b.md');
  await store.readFile('Notes/same.md');

  api.loadSnapshot.mockResolvedValue(
    snapshot({ data: workspace({ dailyNotes: { '2024-05-01': 'restored day', '2024-05-02': 'new day' } }), dailyRevisions: { '2024-05-01': 'd1-restored', '2024-05-02': 'd2' } }),
  );
  api.listFiles.mockResolvedValue([entry('Notes/a.md'), entry('Notes/same.md')]);
  api.readFile.mockImplementation(async (relativePath: string) => ({
    relativePath,
    content: 'restored',
    revision: relativePath === 'Notes/a.md' ? 'restored-a' : `read:${relativePath}`,
    encoding: 'utf-8',
    writableAsUtf8: true,
    modifiedAtMs: null,
  }));
  return { api, engine, store };
}

function reported(engine: ReturnType<typeof nativeEngine>): FileChangeEvent[] {
  const seen: FileChangeEvent[] = [];
  while (engine.getSnapshot().externalChange) {
    const change = engine.getSnapshot().externalChange!;
    seen.push(change);
    engine.clearExternalChange(change);
  }
  return seen.sort((a, b) => a.relativePath.localeCompare(b.relativePath));
}

const expected: FileChangeEvent[] = [
  { relativePath: 'Daily/2024/05/2024-05-01.md', kind: 'modified' },
  { relativePath: 'Daily/2024/05/2024-05-02.md', kind: 'modified' },
  { relativePath: 'Daily/2024/05/2024-05-03.md', kind: 'removed' },
  { relativePath: 'Notes/a.md', kind: 'modified' },
  { relativePath: 'Notes/b.md', kind: 'removed' },
];
// A restore moved the notes the backup does not hold to recovery, and says so.
const replaced = expected.map((change) => (change.kind === 'removed' ? { ...change, cause: 'backup-replace' as const } : change));

describe('the notes a restore, merge or import changed reach the change routing', () => {
  type Store = Awaited<ReturnType<typeof restoredStore>>['store'];
  it.each([
    ['Replace from backup', (store: Store) => store.restoreData(workspace()), replaced],
    ['a merge', (store: Store) => store.migrateData(workspace(), 'imported'), expected],
    ['a note-bundle import that replaces', (store: Store) => store.importBackupFiles({}, 'imported', true), replaced],
    ['a note-bundle import that merges', (store: Store) => store.importBackupFiles({}, 'imported', false), expected],
  ])('%s', async (_name, run, changes) => {
    const { engine, store, api } = await restoredStore();
    await run(store);
    expect(reported(engine)).toEqual(changes);
    // A save of the old Daily text that was waiting meets the restored note as a conflict: it
    // goes out with the revision the tab knew, not the restored note's.
    await store.saveDailyNote('2024-05-01', 'typed before the tab heard');
    expect(api.saveDaily).toHaveBeenLastCalledWith('2024-05-01', 'typed before the tab heard', 'd1', false);
  });

  it('an import that stopped part-way still reports what it changed', async () => {
    const { engine, store, api } = await restoredStore();
    api.importFileBundle.mockRejectedValue('disk full');
    await expect(store.importBackupFiles({}, 'imported', true)).rejects.toBe('disk full');
    expect(reported(engine)).toEqual(replaced);
  });
});
