import { describe, expect, it } from 'vitest';
import { task } from '../test/record-fixtures';
import { dropAction } from './dropRules';
import { boardExportFileName, exportBoardMarkdown } from './exportBoard';

describe('drop rules', () => {
  const tasks = [
    task('a', { column: 'col_todo' }),
    task('b', { column: 'col_todo' }),
    task('c', { column: 'col_doing' }),
  ];
  const byId = new Map(tasks.map((entry) => [entry.id, entry]));

  it.each([
    ['over nothing', 'a', null, { kind: 'none' }],
    ['a task that is gone', 'gone', 'col_done', { kind: 'none' }],
    ['its own column', 'a', 'col_todo', { kind: 'none' }],
    ['another column', 'a', 'col_done', { kind: 'move', id: 'a', column: 'col_done' }],
    ['a card of another column', 'a', 'c', { kind: 'move', id: 'a', column: 'col_doing', afterId: 'c' }],
    ['a card of its own column', 'a', 'b', { kind: 'reorder', column: 'col_todo', activeId: 'a', overId: 'b' }],
    ['itself', 'a', 'a', { kind: 'reorder', column: 'col_todo', activeId: 'a', overId: 'a' }],
    ['an id that names nothing', 'a', 'toString', { kind: 'none' }],
  ])('a drop onto %s', (_name, active, over, expected) => {
    expect(dropAction(active, over, byId)).toEqual(expected);
  });
});

describe('Board export', () => {
  it('writes every column in order, tasks by number, with owners, notes and the empty columns', () => {
    const now = new Date(2026, 11, 14, 9, 5);
    const text = exportBoardMarkdown(
      [
        task('2', { title: 'Second', sortOrder: 2, status: 'important', ownerEmail: 'bo@example.org' }),
        task('1', { title: 'First', sortOrder: 1, note: 'line one\r\n\nline *three*', ownerName: 'Ann', ownerEmail: 'ann@example.org' }),
        task('p', { title: 'Parked', column: 'col_parking', status: 'done', ownerName: 'Ann' }),
      ],
      now,
    );
    expect(text).toBe(
      [
        '# Harrowmere Board',
        '',
        `Exported ${now.toLocaleString()}`,
        '',
        '## Todo',
        '',
        '- [ ] First — Todo',
        '  - Owner: Ann · ann@example.org',
        '  line one',
        '    ',
        '  line *three*',
        '- [ ] Second — Blocked',
        '  - Owner: bo@example.org',
        '## In Progress',
        '',
        '_No tasks_',
        '',
        '## Done',
        '',
        '_No tasks_',
        '',
        '## Parking Lot',
        '',
        '- [x] Parked',
        '  - Owner: Ann',
        '',
      ].join('\n'),
    );
  });

  it('ends an empty last column with exactly one line feed; the file is named by the UTC date', () => {
    expect(exportBoardMarkdown([])).toMatch(/## Parking Lot\n\n_No tasks_\n$/);
    expect(boardExportFileName(new Date('2026-12-14T23:30:00-05:00'))).toBe('harrowmere-board-2026-12-15.md');
  });
});
