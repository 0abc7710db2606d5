import { describe, expect, it } from 'vitest';
import { task, workspace } from '../test/record-fixtures';
import {
  appendImportedCopy,
  backupText,
  createBackup,
  findBackupConflicts,
  mergeBackup,
  parseBackup,
  replaceFromBackup,
  utf8Length,
} from './backup';

const now = new Date('2024-05-02T10:00:00.000Z');
const invalid = 'This is not a valid Harrowmere backup.';

function backupJson(extra: Record<string, unknown> = {}, data = workspace()): string {
  return JSON.stringify({ format: 'vexo-daily-backup', exportedAt: now.toISOString(), data, ...extra });
}

describe('backup file', () => {
  it('round-trips through its text form, files included only when passed', () => {
    const data = workspace({ dailyNotes: { '2024-05-01': 'note' }, tasks: [task('t1', { sortOrder: 2 })] });
    const text = backupText(createBackup(data, now, { 'Notes/a.md': 'A' }));
    expect(text).toContain('\n  "format": "vexo-daily-backup",');
    expect(text).toContain('"sortOrder": 2,');
    expect(text.endsWith('}')).toBe(true);
    expect(parseBackup(text)).toEqual({ format: 'vexo-daily-backup', exportedAt: now.toISOString(), data, files: { 'Notes/a.md': 'A' } });
    expect('files' in createBackup(data, now)).toBe(false);
    expect(createBackup(data, now, {}).files).toEqual({});
  });

  it('refuses text that is not JSON', () => {
    expect(() => parseBackup('{')).toThrow('This file is not valid JSON.');
  });

  it.each([
    ['Notes/My note.md', true],
    ['Notes/x.MD', true],
    ['x.Markdown', true],
    ['a/b/Copy (2).txt', true],
    ['Notes/two\nlines.md', true],
    ['Notes/.hidden.md', false],
    ['../x.md', false],
    ['Notes//x.md', false],
    ['Notes/./x.md', false],
    ['C:/x.md', false],
    ['Notes\\x.md', false],
    ['Notes/x.pdf', false],
    ['Notes/.md', false],
    ['/Notes/x.md', false],
    ['Notes/x\u0000.md', false],
  ])('a backup carrying the note path %j is accepted: %s', (path, accepted) => {
    const text = backupJson({ files: { [path]: 'text' } });
    if (accepted) expect(parseBackup(text).files).toEqual({ [path]: 'text' });
    else expect(() => parseBackup(text)).toThrow(invalid);
  });

  it.each([
    ['files null', backupJson({ files: null })],
    ['files as an empty list', backupJson({ files: [] })],
    ['files as a list of texts', backupJson({ files: ['x.md'] })],
    ['a file whose text is not text', backupJson({ files: { 'a.md': 1 } })],
    ['a Daily date that does not exist', backupJson({}, workspace({ dailyNotes: { '2024-02-30': 'x' } }))],
    ['a Daily date outside the calendar', backupJson({}, workspace({ dailyNotes: { '2024-13-01': 'x' } }))],
    ['another format tag', backupJson({ format: 'vexo-daily-backup ' })],
    ['an exportedAt that is not text', backupJson({ exportedAt: 1 })],
    ['invalid data', backupJson({}, { ...workspace(), schemaVersion: 2 } as never)],
    ['a theme without a text form', backupJson({}, { ...workspace(), settings: { theme: { toString: 1 } } } as never)],
    ['a list', '[]'],
    ['null', 'null'],
  ])('refuses %s', (_name, text) => {
    expect(() => parseBackup(text)).toThrow(invalid);
  });

  it.each([
    ['plain', 'abc'],
    ['two-byte', 'Grüße'],
    ['three-byte', '日本語'],
    ['a surrogate pair', 'a😀b'],
    ['a lone high surrogate at the end', 'a\ud83d'],
    ['a lone low surrogate', '\ude00x'],
    ['two high surrogates before a low one', '\ud83d\ud83d\ude00'],
  ])('measures %s text in UTF-8 as a file holds it', (_name, text) => {
    expect(utf8Length(text)).toBe(new TextEncoder().encode(text).length);
  });

  it('accepts a leap day and keeps extra members', () => {
    const parsed = parseBackup(backupJson({ note: 'kept' }, workspace({ dailyNotes: { '2024-02-29': 'x' } })));
    expect((parsed as unknown as { note: string }).note).toBe('kept');
  });
});

describe('conflicts and merge', () => {
  const current = workspace({
    dailyNotes: { '2024-01-01': 'same', '2024-01-02': 'mine\n\n  \n', '2024-01-03': 'only mine' },
    tasks: [task('t1'), task('t2'), task('t1-imported')],
  });
  const backup = workspace({
    dailyNotes: { '2024-01-02': 'theirs', '2024-01-01': 'same', '2024-01-04': 'only theirs' },
    tasks: [task('t1', { title: 'Renamed' }), task('t2'), task('t9'), task('t9')],
    settings: { theme: 'light' },
    migration: { status: 'complete', copiedAt: 'x', sourceKeys: ['k'] },
  });

  it('finds notes and tasks that differ on both sides, in the backup order', () => {
    expect(findBackupConflicts(current, backup)).toEqual({ count: 2, noteDates: ['2024-01-02'], taskIds: ['t1'] });
    // Same values with members in another order still count as a change.
    const reordered = Object.fromEntries(Object.entries(task('t2')).reverse()) as never;
    expect(findBackupConflicts(current, workspace({ tasks: [reordered] })).taskIds).toEqual(['t2']);
  });

  it.each([
    [
      'current',
      { '2024-01-01': 'same', '2024-01-02': 'mine\n\n  \n', '2024-01-03': 'only mine', '2024-01-04': 'only theirs' },
      [['t1', 'Task t1'], ['t2', 'Task t2'], ['t1-imported', 'Task t1-imported'], ['t9', 'Task t9'], ['t9', 'Task t9']],
    ],
    [
      'backup',
      { '2024-01-01': 'same', '2024-01-02': 'theirs', '2024-01-03': 'only mine', '2024-01-04': 'only theirs' },
      [['t1', 'Renamed'], ['t2', 'Task t2'], ['t1-imported', 'Task t1-imported'], ['t9', 'Task t9'], ['t9', 'Task t9']],
    ],
    [
      'both',
      {
        '2024-01-01': 'same',
        '2024-01-02': 'mine\n\n---\n\n## Imported backup copy\n\ntheirs',
        '2024-01-03': 'only mine',
        '2024-01-04': 'only theirs',
      },
      [
        ['t1', 'Task t1'],
        ['t2', 'Task t2'],
        ['t1-imported', 'Task t1-imported'],
        ['t1-imported-2', 'Renamed (imported)'],
        ['t9', 'Task t9'],
        ['t9', 'Task t9'],
      ],
    ],
  ] as const)('rule %s', (rule, notes, tasks) => {
    const merged = mergeBackup(current, backup, rule, now);
    expect(merged.dailyNotes).toEqual(notes);
    expect(merged.tasks.map((entry) => [entry.id, entry.title])).toEqual(tasks);
    expect(merged.settings).toBe(current.settings);
    expect(merged.migration).toBe(current.migration);
    expect(merged.updatedAt).toBe(now.toISOString());
  });

  it('numbers a copy heading after every heading already present', () => {
    expect(appendImportedCopy('a\n## Imported backup copy 2', 'b')).toBe(
      'a\n## Imported backup copy 2\n\n---\n\n## Imported backup copy 3\n\nb',
    );
  });

  it('keeps a "__proto__" date as data', () => {
    const outside = JSON.parse('{"__proto__":"theirs","2024-01-05":"x"}') as Record<string, string>;
    const merged = mergeBackup(workspace(), workspace({ dailyNotes: outside }), 'backup', now);
    expect(Object.getPrototypeOf(merged.dailyNotes)).toBe(Object.prototype);
    expect(Object.entries(merged.dailyNotes)).toEqual([['__proto__', 'theirs'], ['2024-01-05', 'x']]);
  });

  it('replace takes the backup data but keeps the current migration record', () => {
    const replaced = replaceFromBackup(current, backup, now);
    expect(replaced).toEqual({ ...backup, migration: current.migration, updatedAt: now.toISOString() });
  });
});
