// What the Board benchmarks share: a Board of many tasks over the real store engine, whose
// command client answers at once.
import { useSyncExternalStore } from 'react';
import { BoardView } from '../../src/board/BoardView';
import type { NativeApi } from '../../src/native-api/types';
import type { Task, TaskColumn } from '../../src/records/types';
import type { WorkspaceStoreEngine } from '../../src/store/engine';
import { benchSnapshot, benchStatus } from './engine';

/** `total` tasks over Todo and In Progress, every fifth status of each kind. */
export function boardTasks(total: number): Task[] {
  const columns: TaskColumn[] = ['col_todo', 'col_doing'];
  return Array.from({ length: total }, (_, index) => ({
    id: `task-${index}`,
    title: `Task ${index} ${index % 3 === 0 ? 'with a title long enough to take two lines on a card' : ''}`,
    note: index % 2 === 0 ? 'Some context for the card, with a link and a number or two.' : '',
    ownerName: index % 4 === 0 ? 'Ann' : '',
    ownerEmail: '',
    status: (['todo', 'in_progress', 'done', 'important', 'stopped'] as const)[index % 5],
    column: columns[index % 2],
    sortOrder: Math.floor(index / 2) + 1,
    createdAt: 1_700_000_000_000,
    updatedAt: 1_700_000_000_000,
  }));
}

/** A command client that answers at once, with a Workspace holding `tasks`. */
export function instantApi(tasks: Task[]): NativeApi {
  const answers: Record<string, unknown> = {
    bootstrap: benchStatus,
    loadSnapshot: benchSnapshot(tasks),
    listFiles: [],
    listDirectories: [],
    saveBoard: undefined,
    onChange: async () => undefined,
  };
  return new Proxy({} as NativeApi, {
    get: (_target, name: string) => async () => {
      if (!(name in answers)) throw new Error(`the Board benchmark does not answer ${name}`);
      return answers[name];
    },
  });
}

export function Board({ engine }: { engine: WorkspaceStoreEngine }) {
  const state = useSyncExternalStore(engine.subscribe, engine.getSnapshot);
  return <BoardView store={{ ...state, ...engine.operations }} sidebarHidden={false} />;
}

