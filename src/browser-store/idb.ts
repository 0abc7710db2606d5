// Small promise wrappers over IndexedDB's event API.
import { errorText } from '../records/refusal';

export const databaseName = 'vexo-daily';
export const databaseVersion = 1;

export const storeKeyPaths = {
  metadata: 'key',
  dailyNotes: 'date',
  boardTasks: 'id',
  settings: 'key',
  workspace: 'key',
  migrationState: 'key',
} as const;

export type StoreName = keyof typeof storeKeyPaths;
export const storeNames = Object.keys(storeKeyPaths) as StoreName[];

/** `value` when it is an error object, else an error with its message (IndexedDB raises DOMExceptions) or `fallback`. */
export function asError(value: unknown, fallback: string): Error {
  if (value instanceof Error) return value;
  return new Error(errorText(value, fallback, 'hidden'));
}

export function requestResult<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    request.addEventListener('success', () => resolve(request.result));
    request.addEventListener('error', () => reject(request.error ?? new Error('IndexedDB request failed.')));
  });
}

/** Attach before queuing requests: a transaction may complete before a late listener is added. */
export function transactionDone(transaction: IDBTransaction): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    transaction.addEventListener('complete', () => resolve());
    transaction.addEventListener('error', () =>
      reject(transaction.error ?? new Error('IndexedDB transaction failed.')),
    );
    transaction.addEventListener('abort', () =>
      reject(transaction.error ?? new Error('IndexedDB transaction was aborted.')),
    );
  });
}

export function openBrowserDatabase(factory: IDBFactory): Promise<IDBDatabase> {
  return new Promise<IDBDatabase>((resolve, reject) => {
    let request: IDBOpenDBRequest;
    try {
      request = factory.open(databaseName, databaseVersion);
    } catch (error) {
      reject(error);
      return;
    }
    request.addEventListener('upgradeneeded', () => {
      const database = request.result;
      for (const name of storeNames) {
        if (!database.objectStoreNames.contains(name)) {
          database.createObjectStore(name, { keyPath: storeKeyPaths[name] });
        }
      }
    });
    request.addEventListener('success', () => resolve(request.result));
    request.addEventListener('error', () => reject(request.error ?? new Error('IndexedDB could not be opened.')));
    request.addEventListener('blocked', () => reject(new Error('IndexedDB upgrade was blocked by another open tab.')));
  });
}
