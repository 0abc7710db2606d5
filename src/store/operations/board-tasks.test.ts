import { describe, expect, it } from 'vitest';
import type { Task, TaskColumn } from '../../records/types';
import { task } from '../../test/record-fixtures';
import {
  addTask,
  clearDone,
  columnTasks,
  cycleStatus,
  moveTask,
  nextStatus,
  reorderWithinColumn,
  updateTask,
} from './board-tasks';

const now = 5000;

function column(orders: number[], id: TaskColumn = 'col_todo'): Task[] {
  return orders.map((sortOrder, index) => task(String.fromCharCode(97 + index), { column: id, sortOrder }));
}

function shown(tasks: Task[], id: TaskColumn): string[] {
  return columnTasks(tasks, id).map((entry) => entry.id);
}

describe('status cycle', () => {
  it('walks todo, in progress, done, blocked, stopped and back; an unknown status restarts', () => {
    const seen = ['todo'];
    for (let i = 0; i < 5; i += 1) seen.push(nextStatus(seen[seen.length - 1] as Task['status']));
    expect(seen).toEqual(['todo', 'in_progress', 'done', 'important', 'stopped', 'todo']);
    expect(nextStatus('waiting' as Task['status'])).toBe('todo');
  });

  it('changes only the cycled task; the others stay the same objects', () => {
    const list = column([1, 2]);
    const next = cycleStatus(list, 'a', now);
    expect(next[0]).toMatchObject({ status: 'in_progress', updatedAt: now });
    expect(next[1]).toBe(list[1]);
  });
});

describe('addTask', () => {
  it.each([
    ['an empty column', [], 1],
    ['a column holding 1, 2.5 and 7', [1, 2.5, 7], 8],
    ['a column whose orders are all below 0', [-4, -2], 1],
  ])('into %s gives the order %s', (_name, orders, expected) => {
    const list = [...column(orders), task('other', { column: 'col_done', sortOrder: 50 })];
    const next = addTask(list, { id: 'new', title: '  Call Ann  ', column: 'col_todo' }, now);
    expect(next.at(-1)).toEqual({
      id: 'new',
      title: 'Call Ann',
      note: '',
      ownerName: '',
      ownerEmail: '',
      status: 'todo',
      column: 'col_todo',
      sortOrder: expected,
      createdAt: now,
      updatedAt: now,
    });
  });
});

describe('moveTask', () => {
  const moved = task('m', { column: 'col_doing', sortOrder: 9 });

  it.each([
    ['after the first', 'a', 1.5],
    ['after the second', 'b', 2.5],
    ['after the last', 'c', 4],
    ['without a target', undefined, 4],
    ['after a task not in the column', 'zzz', 4],
  ])('into 1, 2, 3 %s gives %s and touches nothing else', (_name, afterId, order) => {
    const list = [...column([1, 2, 3]), moved];
    const next = moveTask(list, 'm', 'col_todo', afterId, now);
    expect(next[3]).toMatchObject({ column: 'col_todo', sortOrder: order, updatedAt: now });
    next.slice(0, 3).forEach((entry, index) => expect(entry).toBe(list[index]));
  });

  it('into an empty column gives 1; an unknown id changes nothing', () => {
    expect(moveTask([moved], 'm', 'col_done', undefined, now)[0]).toMatchObject({ column: 'col_done', sortOrder: 1 });
    const list = column([1]);
    expect(moveTask(list, 'nobody', 'col_done', undefined, now)).toEqual(list);
  });

  it('numbers the column afresh when the two neighbours share a number', () => {
    // b was moved in through the detail and kept its number, so a and b both hold 1.
    const list = [...column([1, 1, 2]), moved];
    const next = moveTask(list, 'm', 'col_todo', 'a', now);
    expect(shown(next, 'col_todo')).toEqual(['a', 'm', 'b', 'c']);
    expect(columnTasks(next, 'col_todo').map((entry) => entry.sortOrder)).toEqual([1, 2, 3, 4]);
    expect(next.find((entry) => entry.id === 'b')!.updatedAt).toBe(now);
  });

  it('keeps landing right after its target when drops into one gap run out of precision', () => {
    let list: Task[] = [...column([1, 2]), task('x', { column: 'col_doing' }), task('y', { column: 'col_doing' })];
    // Each drop puts a card between a and the card dropped before it, halving the gap.
    for (let i = 0; i < 70; i += 1) {
      const id = i % 2 === 0 ? 'x' : 'y';
      list = moveTask(list, id, 'col_todo', 'a', now + i);
      expect(shown(list, 'col_todo').slice(0, 2)).toEqual(['a', id]);
    }
    // The gap ran out on the way and the column was numbered afresh.
    expect(list.find((entry) => entry.id === 'b')!.sortOrder).toBe(4);
  });
});

describe('reorderWithinColumn', () => {
  it.each([
    ['A over C', 'a', 'c', ['b', 'c', 'a', 'd']],
    ['D over B', 'd', 'b', ['a', 'd', 'b', 'c']],
    ['a task over itself', 'b', 'b', ['a', 'b', 'c', 'd']],
  ])('%s', (_name, active, over, order) => {
    const list = [...column([1, 2, 3, 4]), task('x', { column: 'col_done', sortOrder: 2 })];
    const next = reorderWithinColumn(list, 'col_todo', active, over, now);
    expect(shown(next, 'col_todo')).toEqual(order);
    expect(columnTasks(next, 'col_todo').map((entry) => [entry.sortOrder, entry.updatedAt])).toEqual([
      [1, now],
      [2, now],
      [3, now],
      [4, now],
    ]);
    expect(next[4]).toBe(list[4]);
  });

  it('changes nothing when either task is not in the column', () => {
    const list = [...column([1, 2]), task('x', { column: 'col_done' })];
    expect(reorderWithinColumn(list, 'col_todo', 'a', 'x', now)).toEqual(list);
  });
});

describe('updateTask and clearDone', () => {
  it('a column patch keeps the number, so the task takes its place in the new column by it', () => {
    const list = [task('a', { sortOrder: 5 }), ...column([1, 7], 'col_done').map((entry) => ({ ...entry, id: `d${entry.id}` }))];
    const next = updateTask(list, 'a', { column: 'col_done' }, now);
    expect(next[0]).toMatchObject({ column: 'col_done', sortOrder: 5, updatedAt: now });
    expect(shown(next, 'col_done')).toEqual(['da', 'a', 'db']);
  });

  it('clearDone removes done tasks only, stopped ones stay', () => {
    const list = [task('a', { status: 'done' }), task('b', { status: 'stopped' })];
    expect(clearDone(list).map((entry) => entry.id)).toEqual(['b']);
  });
});
