import { stampUpdatedAt } from '../../records/validators';
import type { StoreCore } from '../core';
import type { WorkspaceStoreOperations } from '../types';

export function boardOperations(core: StoreCore): Pick<WorkspaceStoreOperations, 'updateBoardTasks'> {
  return {
    updateBoardTasks: (change) =>
      core.backend.write(async (latest) => {
        const data = stampUpdatedAt({ ...latest, tasks: change(latest.tasks) }, core.env.now());
        await core.backend.saveTasks(data);
        return data;
      }),
  };
}
