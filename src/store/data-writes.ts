import type { WorkspaceData } from '../records/types';
import { DeclinedWrite, failedWith, workspaceChangedText, type DataStep, type StoreCore } from './engine-interface';
import type { OperationResult } from './types';

type WriteHost = Pick<StoreCore, 'backend' | 'state' | 'workspaceEpoch' | 'setState' | 'commitData' | 'runOnQueue'>;

/**
 * Queues a write of the Workspace data: `step` makes the data from what is committed when it
 * runs, and the result is committed only once written. Never rejects; a failure is told in the
 * state (banner and storage health) unless the write's own condition declined it.
 */
export function writeData(core: WriteHost, step: DataStep, afterCommit?: () => Promise<void>): Promise<OperationResult> {
  const backend = core.backend;
  core.setState({ storageHealth: 'saving' });
  // A queued write runs only in the Workspace it was asked for.
  const epoch = core.workspaceEpoch;
  return core.runOnQueue(async (): Promise<OperationResult> => {
    let data: WorkspaceData;
    try {
      if (epoch !== core.workspaceEpoch) throw new Error(workspaceChangedText);
      backend.checkWritable();
      data = await step(core.state.data);
    } catch (error) {
      if (error instanceof DeclinedWrite) {
        core.setState({ storageHealth: core.state.lastError === null ? backend.healthAfterWrite(core.state.data) : 'error' });
        return failedWith(error);
      }
      const message = backend.writeFailureText(error);
      core.setState({ lastError: message, storageHealth: 'error' });
      return failedWith(error, message);
    }
    core.commitData(data, { lastError: null, storageHealth: backend.healthAfterWrite(data) });
    if (afterCommit) await afterCommit();
    return { ok: true };
  });
}
