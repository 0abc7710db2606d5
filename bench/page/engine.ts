import type { NativeApi } from '../../src/native-api/types';
import type { Task } from '../../src/records/types';
import { defaultWorkspaceData } from '../../src/records/validators';
import { WorkspaceStoreEngine } from '../../src/store/engine';

/** The real store engine in desktop mode over a command client the benchmark answers itself. */
export function benchEngine(api: NativeApi): WorkspaceStoreEngine {
  return new WorkspaceStoreEngine({
    native: true,
    api,
    indexedDB: () => undefined,
    localStorage: () => window.localStorage,
    now: () => new Date(),
  });
}

/** The ready status of the benchmarks' Workspace. */
export const benchStatus = { state: 'ready', path: '/bench', defaultPath: '/bench', isDefault: true, message: null, sandboxed: false, mobile: false };

/** The snapshot of the benchmarks' Workspace: no listed files, the Board holding `tasks`. */
export function benchSnapshot(tasks: Task[] = []) {
  return {
    data: { ...defaultWorkspaceData(new Date()), tasks },
    workspacePath: '/bench',
    defaultPath: '/bench',
    isDefault: true,
    files: [],
    dailyRevisions: {},
    dailyConfig: { folder: 'Daily', layout: 'year-month' },
  };
}
