import { useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { isNativeApp, nativeApi } from '../native-api/client';
import { download, setCloseHandler, shellPathsAreCaseSensitive } from '../native-api/shell';
import { setCaseSensitivePaths } from '../paths/workspace-paths';
import type { WorkspaceStore } from './types';
import { WorkspaceStoreEngine, type StoreEnvironment } from './engine';

export function browserEnvironment(): StoreEnvironment {
  return {
    native: isNativeApp(),
    api: nativeApi,
    indexedDB: () => (typeof indexedDB === 'undefined' ? undefined : indexedDB),
    localStorage: () => window.localStorage,
    now: () => new Date(),
    document,
    navigator,
    setCloseHandler,
    closeWindow: () => window.close(),
    saveDownload: download,
  };
}

/** Compares paths as the file system under the window does; runs once, before the page renders. */
export function adoptShellPathRules(): void {
  setCaseSensitivePaths(shellPathsAreCaseSensitive());
}

/**
 * The page's one `WorkspaceStore`, for the life of the calling component (the application
 * root). The answer is a new object whenever the rendered state changes; its operations stay
 * the same functions throughout.
 */
export function useWorkspaceStore(environment?: () => StoreEnvironment): WorkspaceStore {
  const [engine] = useState(() => new WorkspaceStoreEngine((environment ?? browserEnvironment)()));
  const state = useSyncExternalStore(engine.subscribe, engine.getSnapshot);
  useEffect(() => engine.start(), [engine]);
  return useMemo(() => ({ ...state, ...engine.operations }), [state, engine]);
}
