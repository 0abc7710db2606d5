// A stand-in for the desktop command client, shared by the store's tests.
import { vi, type Mock } from 'vitest';
import type { NativeApi } from '../native-api/types';
import type { FileChangeBatch, FileChangeEvent, UnsavedTextKept, WorkspaceSnapshot, WorkspaceStatus } from '../records/types';
import { workspace } from './record-fixtures';
import type { StoreEnvironment } from '../store/engine';
import { WorkspaceStoreEngine } from '../store/engine';

export const readyStatus: WorkspaceStatus = {
  state: 'ready',
  path: '/home/u/Documents/Harrowmere',
  defaultPath: '/home/u/Documents/Harrowmere',
  isDefault: true,
  message: null,
  sandboxed: false,
  mobile: false,
};

export function snapshot(extra: Partial<WorkspaceSnapshot> = {}): WorkspaceSnapshot {
  return {
    data: workspace({ workspace: { name: 'Mine', storageMode: 'browser' } }),
    workspacePath: readyStatus.path!,
    defaultPath: readyStatus.defaultPath,
    isDefault: true,
    files: [],
    dailyRevisions: {},
    dailyConfig: { folder: 'Daily', layout: 'year-month' },
    boardRevision: 'board-1',
    ...extra,
  };
}

export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export type FakeApi = { [K in keyof NativeApi]: Mock & NativeApi[K] } & {
  /** One batch holding these changes. */
  emit(...changes: FileChangeEvent[]): void;
  emitBatch(batch: FileChangeBatch): void;
  /** The native side's word of a recovery copy written again elsewhere. */
  emitKeptAgain(told: UnsavedTextKept): void;
  subscriptions: number;
  unsubscribed: number;
};

export function fakeApi(): FakeApi {
  let handler: ((batch: FileChangeBatch) => void) | null = null;
  let keptHandler: ((told: UnsavedTextKept) => void) | null = null;
  const api = {
    subscriptions: 0,
    unsubscribed: 0,
    emit(...changes: FileChangeEvent[]) {
      handler?.({ changes, watch: null });
    },
    emitBatch(batch: FileChangeBatch) {
      handler?.(batch);
    },
    emitKeptAgain(told: UnsavedTextKept) {
      keptHandler?.(told);
    },
    bootstrap: vi.fn(async () => readyStatus),
    inspect: vi.fn(async (path: string) => ({ path, classification: 'empty-folder', exists: true, nonEmpty: false, validWorkspace: false, requiresConfirmation: false, message: null })),
    chooseFolder: vi.fn(async () => null),
    activate: vi.fn(async (path: string) => ({ ...readyStatus, path, isDefault: false })),
    returnToDefault: vi.fn(async () => readyStatus),
    openFolder: vi.fn(async () => undefined),
    loadSnapshot: vi.fn(async () => snapshot()),
    readDaily: vi.fn(async (date: string) => ({ date, relativePath: '', content: '', exists: true, revision: 'r', encoding: 'utf-8', writableAsUtf8: true, modifiedAtMs: null })),
    saveDaily: vi.fn(async (date: string, _content: string, expected: string | null) => ({ relativePath: date, revision: `${expected ?? 'new'}+`, recoveryPath: null, deleted: false })),
    saveDailyCopy: vi.fn(async () => ({ relativePath: 'Daily/copy.md', revision: 'c', recoveryPath: null, deleted: false })),
    listFiles: vi.fn(async () => []),
    listDirectories: vi.fn(async () => []),
    readFile: vi.fn(async (relativePath: string) => ({ relativePath, content: 'text', revision: `read:${relativePath}`, encoding: 'utf-8', writableAsUtf8: true, modifiedAtMs: null })),
    searchNotes: vi.fn(async (): Promise<string[] | null> => []),
    saveFile: vi.fn(async (relativePath: string, _content: string, expected: string | null) => ({ relativePath, revision: `${expected ?? 'new'}+`, recoveryPath: null, deleted: false })),
    renameFile: vi.fn(async (_from: string, to: string) => to),
    createFolder: vi.fn(async (path: string) => path),
    moveFolder: vi.fn(async (_from: string, to: string) => to),
    saveFileCopy: vi.fn(async (path: string) => `${path} copy`),
    keepUnsavedText: vi.fn(async (_key: string, path: string | null) => ({
      path: `.harrowmere/recovery/${path?.split('/').pop() ?? 'Untitled.md'}.unsaved.1.bak`,
      inWorkspace: true,
    })),
    dropUnsavedText: vi.fn(async () => undefined),
    keepReplacedText: vi.fn(async (path: string | null) => ({
      path: `.harrowmere/recovery/${path?.split('/').pop() ?? 'Untitled.md'}.previous-1.bak`,
      inWorkspace: true,
    })),
    deleteFile: vi.fn(async () => '.harrowmere/recovery/x'),
    readInk: vi.fn(async () => null),
    saveInk: vi.fn(async (relativePath: string, content: string | null) => ({
      relativePath: `.harrowmere/ink/${relativePath}.ink.json`,
      revision: content === null ? null : `rev-${content.length}`,
      recoveryPath: null,
      deleted: false,
    })),
    disableScribble: vi.fn(async () => undefined),
    rememberWindowMode: vi.fn(async () => undefined),
    previewFileImport: vi.fn(async () => ({ conflictCount: 0, conflicts: [] })),
    importFileBundle: vi.fn(async () => ({ imported: 0, skipped: 0, copied: 0 })),
    saveBoard: vi.fn(async (_tasks: unknown, expected: string | null) => `${expected ?? 'new'}+`),
    saveDailySettings: vi.fn(async () => undefined),
    saveSettings: vi.fn(async () => undefined),
    replaceSnapshot: vi.fn(async () => undefined),
    previewMigration: vi.fn(async () => ({ conflictCount: 0, noteConflicts: [], boardConflict: false, alreadyCompleted: false })),
    migrate: vi.fn(async () => ({ importedNotes: 0, skippedNotes: 0, copiedNotes: 0, boardAction: 'none', alreadyCompleted: false })),
    onChange: vi.fn(async (next: (batch: FileChangeBatch) => void) => {
      api.subscriptions += 1;
      handler = next;
      return async () => {
        api.unsubscribed += 1;
        handler = null;
      };
    }),
    onUnsavedTextKept: vi.fn(async (next: (told: UnsavedTextKept) => void) => {
      keptHandler = next;
      return async () => {
        keptHandler = null;
      };
    }),
  };
  return api as unknown as FakeApi;
}

export function memoryStorage(entries: Record<string, string> = {}): Storage {
  const map = new Map(Object.entries(entries));
  return {
    get length() {
      return map.size;
    },
    clear: () => map.clear(),
    key: (index: number) => [...map.keys()][index] ?? null,
    getItem: (key: string) => map.get(key) ?? null,
    setItem: (key: string, value: string) => void map.set(key, value),
    removeItem: (key: string) => void map.delete(key),
  };
}

/** A desktop store's surroundings in tests: the fake client, memory storage, a fixed clock. */
export function nativeEnvironment(api: FakeApi, extra: Partial<StoreEnvironment> = {}): StoreEnvironment {
  return {
    native: true,
    api,
    indexedDB: () => undefined,
    localStorage: () => memoryStorage(),
    now: () => new Date('2024-05-02T10:00:00.000Z'),
    ...extra,
  };
}

export function nativeEngine(api: FakeApi, extra: Partial<StoreEnvironment> = {}) {
  return new WorkspaceStoreEngine(nativeEnvironment(api, extra));
}

/** Lets every settled promise run its continuations. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
  await new Promise((resolve) => setTimeout(resolve, 0));
}
