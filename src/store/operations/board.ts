import { createId } from '../../records/ids';
import { errorText, refusalCode } from '../../records/refusal';
import type { Task, TaskColumn, WorkspaceData } from '../../records/types';
import { stampUpdatedAt } from '../../records/validators';
import { stripErrorCode as stripCode } from '../../paths/note-names';
import { DeclinedWrite, type StoreCore } from '../engine-interface';
import type { BoardTaskOperationName, OperationResult, TaskGuard, TaskListChange, TaskPatch, WorkspaceStoreOperations } from '../types';
import * as transforms from './board-tasks';
import { taskRecoveryName, taskRecoveryText } from './task-texts';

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
 * Takes the Board as it is on disk, with its revision, keeping the objects of the tasks that did
 * not change; answers the data then committed. Runs inside a step of the queue.
 */
async function takeStoredBoard(core: StoreCore): Promise<WorkspaceData> {
  const stored = await core.backend.loadTasks();
  const latest = core.state.data;
  const tasks = keepUnchanged(latest.tasks, stored.tasks);
  core.boardRevision = stored.revision;
  if (sameItems(tasks, latest.tasks)) return latest;
  const data = { ...latest, tasks };
  core.commitData(data);
  return data;
}

/**
 * Takes the Board's tasks from a fresh snapshot, on the queue so that no Board write runs on
 * the list it replaces. Used when the watcher lost track of what changed: board.json may have
 * changed unseen, while the Daily texts and their revisions must stay as they are, so that a
 * Daily note changed unseen is refused on save rather than overwritten.
 */
export function reloadBoardTasks(core: StoreCore): Promise<void> {
  return core.runOnQueue(async () => {
    await takeStoredBoard(core);
  });
}

// A Board changed outside again and again while one change is applied gives up after this many
// tries, with the refusal shown, rather than holding the queue.
const boardWriteTries = 3;

const taskChangedText = 'This task changed outside Harrowmere.';
const taskRemovedText = 'This task was removed outside Harrowmere.';

/** Declines the change unless the task is there and still holds `expected`. */
function checkTask(tasks: readonly Task[], id: string, expected: TaskPatch): void {
  const task = tasks.find((candidate) => candidate.id === id);
  if (!task) throw new DeclinedWrite(taskRemovedText, 'TASK_REMOVED');
  for (const [field, value] of Object.entries(expected)) {
    if (task[field as keyof Task] !== value) throw new DeclinedWrite(taskChangedText, 'TASK_CHANGED');
  }
}

export function boardOperations(core: StoreCore): BoardOperations {
  const now = () => core.env.now().getTime();
  /**
   * Writes `change` of the committed list over the board.json that list came from. When that
   * file changed outside meanwhile (the watcher's reload has not run yet), the Board is read
   * again and the change applied to it, so neither the change nor the outside edit is lost.
   * `beforeSave` runs after the change was made and before it is written.
   */
  const writeBoard = (change: TaskListChange, beforeSave?: (tasks: readonly Task[]) => Promise<void>) =>
    core.write(async (latest) => {
      let current = latest;
      for (let tries = 1; ; tries += 1) {
        const tasks = change(current.tasks);
        if (beforeSave) await beforeSave(current.tasks);
        const data = stampUpdatedAt({ ...current, tasks }, core.env.now());
        try {
          core.boardRevision = await core.backend.saveTasks(data, core.boardRevision);
          return data;
        } catch (error) {
          if (refusalCode(error) !== 'EXTERNAL_CHANGE' || tries >= boardWriteTries) throw error;
          current = await takeStoredBoard(core);
        }
      }
    });
  /**
   * Keeps the task's texts as they are now in the recovery folder before they are replaced;
   * `keptAt` tells where the last version kept lies.
   */
  const keepReplaced = (id: string) => {
    let kept: string | null = null;
    const keeper = {
      keptAt: null as string | null,
      beforeSave: async (tasks: readonly Task[]) => {
        const task = tasks.find((candidate) => candidate.id === id);
        const text = task ? taskRecoveryText(task) : null;
        // A try after a reload may meet the very version already kept.
        if (!task || text === kept) return;
        try {
          keeper.keptAt = (await core.backend.keepReplacedText(taskRecoveryName(task), text!))?.path ?? null;
          kept = text;
        } catch (error) {
          throw new Error(`The task was not saved: its other version could not be kept in recovery. ${stripCode(errorText(error))}`);
        }
      },
    };
    return keeper;
  };
  /** `updateTask` whose replaced texts are kept first; a success tells where they went. */
  const updateKeepingReplaced = async (id: string, patch: TaskPatch, guard: TaskGuard): Promise<OperationResult> => {
    const keeper = keepReplaced(id);
    const result = await writeBoard((tasks) => {
      checkTask(tasks, id, guard.expected);
      return transforms.updateTask(tasks, id, patch, now());
    }, keeper.beforeSave);
    return result.ok && keeper.keptAt !== null ? { ok: true, recoveryPath: keeper.keptAt } : result;
  };
  const columns = columnCache();

  return {
    updateBoardTasks: (change) => writeBoard(change),
    getColumnTasks: (column) => columns(core.state.data.tasks, column),
    addTask: (title, column) => writeBoard((tasks) => transforms.addTask(tasks, { id: createId(), title, column }, now())),
    updateTask: (id, patch, guard) => {
      if (guard?.replaced === 'keep-in-recovery') return updateKeepingReplaced(id, patch, guard);
      return writeBoard((tasks) => {
        if (guard) checkTask(tasks, id, guard.expected);
        return transforms.updateTask(tasks, id, patch, now());
      });
    },
    restoreTask: (task) => {
      const freshId = createId();
      return writeBoard((tasks) => transforms.restoreTask(tasks, task, freshId, now()));
    },
    deleteTask: (id) => writeBoard((tasks) => transforms.deleteTask(tasks, id)),
    cycleStatus: (id) => writeBoard((tasks) => transforms.cycleStatus(tasks, id, now())),
    moveTask: (id, column, afterId) => writeBoard((tasks) => transforms.moveTask(tasks, id, column, afterId, now())),
    reorderWithinColumn: (column, activeId, overId) =>
      writeBoard((tasks) => transforms.reorderWithinColumn(tasks, column, activeId, overId, now())),
    clearDone: () => writeBoard((tasks) => transforms.clearDone(tasks)),
  };
}
