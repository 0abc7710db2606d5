// The Board's task changes as pure list transforms. Each answers a new list in which every
// task it did not change is the same object as before, so the view can tell by identity
// which cards need drawing again. The store runs them inside a queued write with the time
// taken there.
import type { Task, TaskColumn, TaskStatus } from '../../records/types';

/** The order in which a status click advances a task; after the last comes the first again. */
export const statusOrder: readonly TaskStatus[] = ['todo', 'in_progress', 'done', 'important', 'stopped'];

/** The tasks of one column in display order; equal orders keep their list order. */
export function columnTasks(tasks: readonly Task[], column: TaskColumn): Task[] {
  return tasks.filter((task) => task.column === column).sort((a, b) => a.sortOrder - b.sortOrder);
}

function topOrder(tasks: readonly Task[]): number {
  let top = 0;
  for (const task of tasks) if (task.sortOrder > top) top = task.sortOrder;
  return top;
}

/** The list with the tasks named in `replaced` swapped for their new objects, in place. */
function withReplaced(tasks: readonly Task[], replaced: ReadonlyMap<string, Task>): Task[] {
  if (replaced.size === 0) return [...tasks];
  return tasks.map((task) => replaced.get(task.id) ?? task);
}

export interface NewTask {
  id: string;
  title: string;
  column: TaskColumn;
}

export function addTask(tasks: readonly Task[], { id, title, column }: NewTask, now: number): Task[] {
  const top = topOrder(tasks.filter((task) => task.column === column));
  return [
    ...tasks,
    {
      id,
      title: title.trim(),
      note: '',
      ownerName: '',
      ownerEmail: '',
      status: 'todo',
      column,
      sortOrder: top + 1,
      createdAt: now,
      updatedAt: now,
    },
  ];
}

export type TaskPatch = Partial<Omit<Task, 'id'>>;

export function updateTask(tasks: readonly Task[], id: string, patch: TaskPatch, now: number): Task[] {
  const task = tasks.find((candidate) => candidate.id === id);
  if (!task) return [...tasks];
  return withReplaced(tasks, new Map([[id, { ...task, ...patch, id, updatedAt: now }]]));
}

/**
 * Puts `task` back at the end of the list, in its own column and place, under its own id when
 * no task holds it and under `freshId` when one does.
 */
export function restoreTask(tasks: readonly Task[], task: Task, freshId: string, now: number): Task[] {
  const id = tasks.some((candidate) => candidate.id === task.id) ? freshId : task.id;
  return [...tasks, { ...task, id, updatedAt: now }];
}

export function deleteTask(tasks: readonly Task[], id: string): Task[] {
  return tasks.filter((task) => task.id !== id);
}

export function nextStatus(status: TaskStatus): TaskStatus {
  const index = statusOrder.indexOf(status);
  return index < 0 ? 'todo' : statusOrder[(index + 1) % statusOrder.length];
}

export function cycleStatus(tasks: readonly Task[], id: string, now: number): Task[] {
  const task = tasks.find((candidate) => candidate.id === id);
  if (!task) return [...tasks];
  return withReplaced(tasks, new Map([[id, { ...task, status: nextStatus(task.status), updatedAt: now }]]));
}

/** Numbers `ordered` 1, 2, 3 … in its order, every task with a new `updatedAt`. */
function renumbered(ordered: readonly Task[], now: number): Map<string, Task> {
  return new Map(ordered.map((task, index) => [task.id, { ...task, sortOrder: index + 1, updatedAt: now }]));
}

/**
 * Puts the task into `column`, right after `afterId` or at the end. The midpoint between two
 * neighbours stops being strictly between them once repeated drops into one gap run out of
 * precision, or at once when the neighbours share a number (a column changed in the detail
 * keeps its number). Then the column is numbered afresh with the task in its place, so the
 * card always lands where it was dropped.
 */
export function moveTask(
  tasks: readonly Task[],
  id: string,
  column: TaskColumn,
  afterId: string | undefined,
  now: number,
): Task[] {
  const task = tasks.find((candidate) => candidate.id === id);
  if (!task) return [...tasks];
  const others = columnTasks(tasks, column).filter((candidate) => candidate.id !== id);

  let at = others.length;
  let order = topOrder(others) + 1;
  if (afterId !== undefined) {
    const afterIndex = others.findIndex((candidate) => candidate.id === afterId);
    if (afterIndex >= 0) {
      at = afterIndex + 1;
      const target = others[afterIndex];
      order = at < others.length ? (target.sortOrder + others[at].sortOrder) / 2 : target.sortOrder + 1;
    }
  }
  const before = at > 0 ? others[at - 1] : undefined;
  const after = at < others.length ? others[at] : undefined;

  const fits = (before === undefined || before.sortOrder < order) && (after === undefined || order < after.sortOrder);
  if (fits) return withReplaced(tasks, new Map([[id, { ...task, column, sortOrder: order, updatedAt: now }]]));

  const ordered = [...others.slice(0, at), { ...task, column }, ...others.slice(at)];
  return withReplaced(tasks, renumbered(ordered, now));
}

/**
 * Moves `activeId` to the place `overId` held inside the column and numbers the column
 * 1, 2, 3 …; moving down lands after the other task, moving up before it.
 */
export function reorderWithinColumn(
  tasks: readonly Task[],
  column: TaskColumn,
  activeId: string,
  overId: string,
  now: number,
): Task[] {
  const list = columnTasks(tasks, column);
  const from = list.findIndex((task) => task.id === activeId);
  const to = list.findIndex((task) => task.id === overId);
  if (from < 0 || to < 0) return [...tasks];
  const ordered = [...list];
  const [moved] = ordered.splice(from, 1);
  ordered.splice(to, 0, moved);
  return withReplaced(tasks, renumbered(ordered, now));
}

export function clearDone(tasks: readonly Task[]): Task[] {
  return tasks.filter((task) => task.status !== 'done');
}
