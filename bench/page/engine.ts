import type { NativeApi } from '../../src/native-api/types';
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
