import { describe, expect, it } from 'vitest';
import {
  legacyNotesKey,
  legacyTasksKey,
  legacyThemeKey,
  phaseOneSnapshotKey,
  readLocalStorageWorkspace,
} from './legacy';
import { defaultWorkspaceData, isTask, isWorkspaceData } from './validators';
import { task } from '../test/record-fixtures';

const now = new Date('2024-03-01T09:30:00.000Z');

function storage(entries: Record<string, string>) {
  return {
    getItem(key: string) {
      return Object.prototype.hasOwnProperty.call(entries, key) ? entries[key] : null;
    },
  };
}

describe('isWorkspaceData', () => {
  const valid = defaultWorkspaceData(now);
  it.each([
    ['the default data', valid, true],
    ['extra members anywhere', { ...valid, extra: 1, settings: { theme: 'light', more: true } }, true],
    ['a theme whose text form matches', { ...valid, settings: { theme: ['dark'] } }, true],
    ['schemaVersion 2', { ...valid, schemaVersion: 2 }, false],
    ['schemaVersion "1"', { ...valid, schemaVersion: '1' }, false],
    ['a note that is not text', { ...valid, dailyNotes: { '2024-01-01': 3 } }, false],
    ['an unknown theme', { ...valid, settings: { theme: 'blue' } }, false],
    ['a theme without a text form', { ...valid, settings: JSON.parse('{"theme":{"toString":1}}') }, false],
    ['a storage mode without a text form', { ...valid, workspace: JSON.parse('{"name":"x","storageMode":[{"toString":1}]}') }, false],
    ['an unknown storage mode', { ...valid, workspace: { name: 'x', storageMode: 'cloud' } }, false],
    ['a source key that is not text', { ...valid, migration: { ...valid.migration, sourceKeys: [1] } }, false],
    ['a task without ownerEmail', { ...valid, tasks: [{ ...task('a'), ownerEmail: undefined }] }, false],
    ['a missing updatedAt', { ...valid, updatedAt: undefined }, false],
    ['an array', [], false],
  ])('%s', (_name, value, expected) => {
    expect(isWorkspaceData(value)).toBe(expected);
  });

  it('isTask accepts any number type but only the known status and column values', () => {
    expect(isTask(task('a', { sortOrder: Number.NaN }))).toBe(true);
    expect(isTask({ ...task('a'), status: 'TODO' })).toBe(false);
    expect(isTask({ ...task('a'), column: 'col_later' })).toBe(false);
  });
});

describe('readLocalStorageWorkspace', () => {
  const snapshot = { ...defaultWorkspaceData(now), dailyNotes: { '2024-01-01': 'hello' }, extra: 'kept' };

  it('answers a valid snapshot unchanged, extra members included', () => {
    const result = readLocalStorageWorkspace(storage({ [phaseOneSnapshotKey]: JSON.stringify(snapshot) }), now);
    expect(result).toEqual({ data: snapshot, source: 'vexo-daily-workspace-v1', warnings: [], error: null });
  });

  it('falls back to the legacy keys when the snapshot is invalid, listing every key found', () => {
    const result = readLocalStorageWorkspace(
      storage({
        [phaseOneSnapshotKey]: JSON.stringify({ ...snapshot, schemaVersion: 2 }),
        [legacyNotesKey]: JSON.stringify({ '2024-01-02': 'old note' }),
        [legacyTasksKey]: JSON.stringify({ tasks: [task('t1')] }),
        [legacyThemeKey]: 'light',
      }),
      now,
    );
    expect(result.source).toBe('legacy-quillrack');
    expect(result.error).toBeNull();
    expect(result.warnings).toEqual(['The Phase 1 workspace snapshot is invalid and was not used.']);
    expect(result.data.dailyNotes).toEqual({ '2024-01-02': 'old note' });
    expect(result.data.tasks).toEqual([task('t1')]);
    expect(result.data.settings.theme).toBe('light');
    expect(result.data.migration).toEqual({
      status: 'pending',
      copiedAt: now.toISOString(),
      sourceKeys: [legacyNotesKey, legacyTasksKey, legacyThemeKey],
    });
  });

  it.each([
    [
      'a corrupt snapshot only',
      { [phaseOneSnapshotKey]: '{' },
      ['The Phase 1 workspace snapshot is corrupt and was not used.'],
    ],
    ['a theme that is neither light nor dark', { [legacyThemeKey]: 'blue' }, ['Legacy theme setting was invalid; dark mode was used.']],
    ['notes stored as JSON null', { [legacyNotesKey]: 'null' }, ['Legacy daily notes were invalid and could not be copied.']],
    ['corrupt notes', { [legacyNotesKey]: 'not json' }, ['Legacy daily notes were corrupt and could not be copied.']],
    [
      'a snapshot whose theme has no text form',
      { [phaseOneSnapshotKey]: JSON.stringify({ ...defaultWorkspaceData(now), settings: { theme: { toString: 1 } } }) },
      ['The Phase 1 workspace snapshot is invalid and was not used.'],
    ],
    [
      'a task list with one incomplete task',
      { [legacyTasksKey]: JSON.stringify({ tasks: [task('a'), { ...task('b'), ownerEmail: undefined }] }) },
      ['Legacy board tasks were invalid and could not be copied.'],
    ],
  ])('%s: nothing usable gives the could-not-validate error and default data', (_name, entries, warnings) => {
    const result = readLocalStorageWorkspace(storage(entries), now);
    expect(result.source).toBe('empty');
    expect(result.warnings).toEqual(warnings);
    expect(result.error).toBe('Existing browser data was found but could not be validated. It was left untouched.');
    expect(result.data.tasks).toEqual([]);
    expect(result.data.dailyNotes).toEqual({});
  });

  it('answers empty default data without warnings when nothing is stored', () => {
    const result = readLocalStorageWorkspace(storage({}), now);
    expect(result).toEqual({ data: defaultWorkspaceData(now), source: 'empty', warnings: [], error: null });
    expect(result.data.migration.status).toBe('pending');
  });

  // The reader is handed the page's real storage, so a write would change what a later start finds;
  // each case reaches another way through the reader, and a write caught inside it still shows.
  it.each([
    ['a valid snapshot', { [phaseOneSnapshotKey]: JSON.stringify(snapshot) }],
    [
      'a corrupt snapshot beside legacy keys',
      {
        [phaseOneSnapshotKey]: '{',
        [legacyNotesKey]: JSON.stringify({ '2024-01-02': 'x' }),
        [legacyTasksKey]: JSON.stringify({ tasks: [task('t1')] }),
        [legacyThemeKey]: 'light',
      },
    ],
    ['only corrupt legacy keys', { [legacyNotesKey]: 'not json', [legacyThemeKey]: 'blue' }],
    ['nothing', {}],
  ])('only reads: %s', (_name, entries: Record<string, string>) => {
    const writes: string[] = [];
    const store = {
      ...storage(entries),
      setItem: (key: string) => {
        writes.push(`set ${key}`);
        throw new Error('written');
      },
      removeItem: (key: string) => {
        writes.push(`remove ${key}`);
        throw new Error('removed');
      },
      clear: () => {
        writes.push('clear');
        throw new Error('cleared');
      },
    };
    expect(() => readLocalStorageWorkspace(store, now)).not.toThrow();
    expect(writes).toEqual([]);
  });
});
