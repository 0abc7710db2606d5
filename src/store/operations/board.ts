import { createId } from '../../records/ids';
import type { Task, TaskColumn } from '../../records/types';
import { stampUpdatedAt } from '../../records/validators';
import type { StoreCore } from '../core';
import type { BoardTaskOperationName, TaskListChange, WorkspaceStoreOperations } from '../types';
import * as transforms from './board-tasks';

type BoardOperations = Pick<WorkspaceStoreOperations, 'updateBoardTasks' | BoardTaskOperationName>;

function sameItems(a: readonly Task[], b: readonly Task[]): boolean {
  return a.length === b.length && a.every((task, index) => task === b[index]);
}

/**
 * Per column, the sorted tasks of the list last asked about. A column whose tasks are the same
 * objects in the same order keeps its array, so its cards are not drawn again when another
 * column or anything else in the store changed.
 */
function columnCache() {
  let source: readonly Task[] | null = null;
  const columns = new Map<TaskColumn, Task[]>();
  const fresh = new Set<TaskColumn>();
  return (tasks: readonly Task[], column: TaskColumn): Task[] => {
    if (tasks !== source) {
      source = tasks;
      fresh.clear();
    }
    const previous = columns.get(column);
    if (previous && fresh.has(column)) return previous;
    const next = transforms.columnTasks(tasks, column);
    const kept = previous && sameItems(previous, next) ? previous : next;
    columns.set(column, kept);
    fresh.add(column);
    return kept;
  };
}

function sameTask(a: Task, b: Task): boolean {
  return (
    a.id === b.id &&
    a.title === b.title &&
    a.note === b.note &&
    a.ownerName === b.ownerName &&
    a.ownerEmail === b.ownerEmail &&
    a.status === b.status &&
    a.column === b.column &&
    a.sortOrder === b.sortOrder &&
    a.createdAt === b.createdAt &&
    a.updatedAt === b.updatedAt
  );
}

/** The loaded list, with every task that did not change kept as the object already shown. */
function keepUnchanged(current: readonly Task[], loaded: readonly Task[]): Task[] {
  const byId = new Map(current.map((task) => [task.id, task]));
  return loaded.map((task) => {
    const shown = byId.get(task.id);
    return shown && sameTask(shown, task) ? shown : task;
  });
}

/**
 * Takes the Board's tasks from a fresh snapshot, on the queue so that no Board write runs on
 * the list it replaces. Used when the watcher lost track of what changed: board.json may have
 * changed unseen, while the Daily texts and their revisions must stay as they are, so that a
 * Daily note changed unseen is refused on save rather than overwritten.
 */
export function reloadBoardTasks(core: StoreCore): Promise<void> {
  return core.runOnQueue(async () => {
    const loaded = await core.backend.loadTasks();
    const latest = core.state.data;
    const tasks = keepUnchanged(latest.tasks, loaded);
    if (sameItems(tasks, latest.tasks)) return;
    core.commitData({ ...latest, tasks });
  });
}

export function boardOperations(core: StoreCore): BoardOperations {
  const now = () => core.env.now().getTime();
  const updateBoardTasks = (change: TaskListChange) =>
    core.write(async (latest) => {
      const data = stampUpdatedAt({ ...latest, tasks: change(latest.tasks) }, core.env.now());
      await core.backend.saveTasks(data);
      return data;
    });
  const columns = columnCache();

  return {
    updateBoardTasks,
    getColumnTasks: (column) => columns(core.state.data.tasks, column),
    addTask: (title, column) => updateBoardTasks((tasks) => transforms.addTask(tasks, { id: createId(), title, column }, now())),
    updateTask: (id, patch) => updateBoardTasks((tasks) => transforms.updateTask(tasks, id, patch, now())),
    deleteTask: (id) => updateBoardTasks((tasks) => transforms.deleteTask(tasks, id)),
    cycleStatus: (id) => updateBoardTasks((tasks) => transforms.cycleStatus(tasks, id, now())),
    moveTask: (id, column, afterId) => updateBoardTasks((tasks) => transforms.moveTask(tasks, id, column, afterId, now())),
    reorderWithinColumn: (column, activeId, overId) =>
      updateBoardTasks((tasks) => transforms.reorderWithinColumn(tasks, column, activeId, overId, now())),
    clearDone: () => updateBoardTasks((tasks) => transforms.clearDone(tasks)),
  };
}
