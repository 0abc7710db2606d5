import type { Task, TaskColumn } from '../records/types';
import { boardColumns } from './columns';

export type DropAction =
  | { kind: 'none' }
  | { kind: 'move'; id: string; column: TaskColumn; afterId?: string }
  | { kind: 'reorder'; column: TaskColumn; activeId: string; overId: string };

const none: DropAction = { kind: 'none' };
const columnIds = new Set<string>(boardColumns.map((column) => column.id));

/**
 * What a drop of `activeId` onto `overId` (null: over nothing) asks of the store. Ids come
 * from board.json, so they are looked up in a Map, never as object keys.
 */
export function dropAction(activeId: string, overId: string | null, byId: ReadonlyMap<string, Task>): DropAction {
  if (overId === null) return none;
  const task = byId.get(activeId);
  if (!task) return none;
  if (columnIds.has(overId)) {
    const column = overId as TaskColumn;
    return column === task.column ? none : { kind: 'move', id: task.id, column };
  }
  const target = byId.get(overId);
  if (!target) return none;
  if (target.column !== task.column) return { kind: 'move', id: task.id, column: target.column, afterId: target.id };
  return { kind: 'reorder', column: task.column, activeId: task.id, overId: target.id };
}
