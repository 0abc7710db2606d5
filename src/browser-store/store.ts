import type { ReadableStorage } from '../records/legacy';
import { readLocalStorageWorkspace } from '../records/legacy';
import type { BrowserMigrationSource, Task, UiSettings, WorkspaceData, WorkspaceUi } from '../records/types';
import { defaultWorkspaceData, isPlainObject, isTask, isWorkspaceData, textIs } from '../records/validators';
import { errorText } from '../records/refusal';
import {
  asError,
  databaseName,
  openBrowserDatabase,
  requestResult,
  storeNames,
  transactionDone,
  type StoreName,
} from './idb';

export class StorageUnavailableError extends Error {
  override name = 'StorageUnavailableError';
}
export class CorruptStorageError extends Error {
  override name = 'CorruptStorageError';
}
export class LegacyDataError extends Error {
  override name = 'LegacyDataError';
}

export type OpenedHealth = 'ready' | 'backup-recommended' | 'migration-completed';

export interface MetadataRecord {
  key: 'workspace';
  schemaVersion: 1;
  initialized: true;
  updatedAt: string;
  lastBackupAt?: string;
}

export interface DailyNoteRecord {
  date: string;
  content: string;
  updatedAt: string;
}

export interface MigrationStateRecord {
  key: 'canonical';
  status: 'pending' | 'complete';
  source: BrowserMigrationSource;
  startedAt: string;
  completedAt?: string;
  log: string[];
}

export interface StoreInspection {
  valid: boolean;
  hasAnyRecords: boolean;
  data: WorkspaceData | null;
  metadata: MetadataRecord | null;
  migration: MigrationStateRecord | null;
}

export interface OpenedBrowserWorkspace {
  adapter: BrowserWorkspaceStore;
  data: WorkspaceData;
  health: OpenedHealth;
  warnings: string[];
  migrationSource: BrowserMigrationSource;
  lastBackupAt: string | null;
}

const migrationSources: readonly string[] = ['vexo-daily-workspace-v1', 'legacy-quillrack', 'empty', 'indexeddb'];

export function isMetadataRecord(value: unknown): value is MetadataRecord {
  return (
    isPlainObject(value) &&
    value.key === 'workspace' &&
    value.schemaVersion === 1 &&
    value.initialized === true &&
    typeof value.updatedAt === 'string'
  );
}

export function isMigrationStateRecord(value: unknown): value is MigrationStateRecord {
  return (
    isPlainObject(value) &&
    value.key === 'canonical' &&
    (value.status === 'pending' || value.status === 'complete') &&
    textIs(value.source, ...migrationSources) &&
    typeof value.startedAt === 'string' &&
    Array.isArray(value.log) &&
    value.log.every((line) => typeof line === 'string')
  );
}

export function sourceKeysOf(source: BrowserMigrationSource): string[] {
  if (source === 'vexo-daily-workspace-v1') return ['vexo-daily-workspace-v1'];
  if (source === 'legacy-quillrack') return ['vexo-quillrack-v1', 'vexo-quillrack-notes-v1', 'vexo-quillrack-theme'];
  return [];
}

const compareText = (a: string, b: string) => a.localeCompare(b);

export function sameWorkspaceContent(a: WorkspaceData, b: WorkspaceData): boolean {
  const comparable = (data: WorkspaceData) =>
    JSON.stringify({
      dailyNotes: Object.fromEntries(Object.entries(data.dailyNotes).sort(([x], [y]) => compareText(x, y))),
      tasks: [...data.tasks].sort((x, y) => compareText(x.id, y.id)),
      settings: data.settings,
      workspace: data.workspace,
    });
  return comparable(a) === comparable(b);
}

/** The first id that occurs twice, or null. The task store is keyed by id, so a second task
 * with the same id would silently replace the first. */
function duplicateTaskId(tasks: readonly Task[]): string | null {
  const seen = new Set<string>();
  for (const task of tasks) {
    if (seen.has(task.id)) return task.id;
    seen.add(task.id);
  }
  return null;
}

function refuseDuplicateTaskIds(tasks: readonly Task[]): void {
  const duplicate = duplicateTaskId(tasks);
  if (duplicate !== null) {
    throw new Error(`Board tasks contain the id "${duplicate}" more than once. Nothing was written.`);
  }
}

type RawStores = Record<StoreName, unknown[]>;

export class BrowserWorkspaceStore {
  metadata: MetadataRecord | null = null;

  private constructor(readonly database: IDBDatabase) {}

  static async open(factory: IDBFactory = globalThis.indexedDB): Promise<BrowserWorkspaceStore> {
    try {
      return new BrowserWorkspaceStore(await openBrowserDatabase(factory));
    } catch (error) {
      throw new StorageUnavailableError(errorText(error, 'IndexedDB is unavailable.', 'hidden'));
    }
  }

  close(): void {
    this.database.close();
  }

  private transaction(names: StoreName | StoreName[], mode: IDBTransactionMode): IDBTransaction {
    try {
      return this.database.transaction(names, mode);
    } catch (error) {
      throw new StorageUnavailableError(errorText(error, 'IndexedDB transaction could not start.', 'hidden'));
    }
  }

  /** Queues writes inside one transaction; a throw while queuing aborts it and is raised. */
  private async write(names: StoreName[], queue: (tx: IDBTransaction) => void): Promise<void> {
    const tx = this.transaction(names, 'readwrite');
    const done = transactionDone(tx);
    try {
      queue(tx);
    } catch (error) {
      try {
        tx.abort();
      } catch {
        // Already finished: the wait below still settles.
      }
      await done.catch(() => undefined);
      throw error;
    }
    await done;
  }

  private async readOne(name: StoreName, key: string): Promise<unknown> {
    const tx = this.transaction(name, 'readonly');
    const done = transactionDone(tx);
    const request = requestResult(tx.objectStore(name).get(key));
    request.catch(() => undefined);
    await done;
    return request;
  }

  private async readAll(name: StoreName): Promise<unknown[]> {
    const tx = this.transaction(name, 'readonly');
    const done = transactionDone(tx);
    const request = requestResult(tx.objectStore(name).getAll());
    request.catch(() => undefined);
    await done;
    return request;
  }

  async inspect(): Promise<StoreInspection> {
    const tx = this.transaction(storeNames, 'readonly');
    const done = transactionDone(tx);
    const requests = [
      requestResult(tx.objectStore('metadata').get('workspace')),
      requestResult(tx.objectStore('dailyNotes').getAll()),
      requestResult(tx.objectStore('boardTasks').getAll()),
      requestResult(tx.objectStore('settings').get('app')),
      requestResult(tx.objectStore('workspace').get('current')),
      requestResult(tx.objectStore('migrationState').get('canonical')),
    ] as const;
    for (const request of requests) request.catch(() => undefined);
    const [metadataRow, noteRows, taskRows, settingsRow, workspaceRow, migrationRow] = (await Promise.all(
      requests,
    )) as [unknown, unknown[], unknown[], unknown, unknown, unknown];
    await done;

    const hasAnyRecords =
      [metadataRow, settingsRow, workspaceRow, migrationRow].some((row) => row !== undefined) ||
      noteRows.length > 0 ||
      taskRows.length > 0;
    const metadata = isMetadataRecord(metadataRow) ? metadataRow : null;
    const migration = isMigrationStateRecord(migrationRow) ? migrationRow : null;
    const invalid: StoreInspection = { valid: false, hasAnyRecords, data: null, metadata, migration };

    const notesValid = noteRows.every(
      (row) =>
        isPlainObject(row) &&
        typeof row.date === 'string' &&
        typeof row.content === 'string' &&
        typeof row.updatedAt === 'string',
    );
    const singletonValid = (row: unknown, key: string) =>
      isPlainObject(row) && row.key === key && isPlainObject(row.value);
    if (
      metadata === null ||
      migration === null ||
      !notesValid ||
      !taskRows.every(isTask) ||
      !singletonValid(settingsRow, 'app') ||
      !singletonValid(workspaceRow, 'current')
    ) {
      return invalid;
    }

    const data = {
      schemaVersion: 1,
      // Defined from entries: a stored date is outside data and must not reach a prototype.
      dailyNotes: Object.fromEntries(
        (noteRows as DailyNoteRecord[]).map((row) => [row.date, row.content]),
      ),
      tasks: taskRows as Task[],
      settings: (settingsRow as { value: UiSettings }).value,
      workspace: (workspaceRow as { value: WorkspaceUi }).value,
      migration: { status: migration.status, copiedAt: migration.startedAt, sourceKeys: sourceKeysOf(migration.source) },
      updatedAt: metadata.updatedAt,
    };
    if (!isWorkspaceData(data)) return invalid;
    return { valid: true, hasAnyRecords, data, metadata, migration };
  }

  getInspection(): Promise<StoreInspection> {
    return this.inspect();
  }

  async readData(): Promise<WorkspaceData> {
    const inspection = await this.inspect();
    if (!inspection.valid || inspection.data === null) {
      throw new CorruptStorageError('IndexedDB workspace records are incomplete or corrupt.');
    }
    this.metadata = inspection.metadata;
    return inspection.data;
  }

  async replaceStores(data: WorkspaceData, migration: MigrationStateRecord, metadata: MetadataRecord): Promise<void> {
    refuseDuplicateTaskIds(data.tasks);
    await this.write(storeNames, (tx) => {
      for (const name of storeNames) tx.objectStore(name).clear();
      tx.objectStore('metadata').put(metadata);
      for (const [date, content] of Object.entries(data.dailyNotes)) {
        tx.objectStore('dailyNotes').put({ date, content, updatedAt: data.updatedAt } satisfies DailyNoteRecord);
      }
      for (const task of data.tasks) tx.objectStore('boardTasks').put(task);
      tx.objectStore('settings').put({ key: 'app', value: data.settings });
      tx.objectStore('workspace').put({ key: 'current', value: data.workspace });
      tx.objectStore('migrationState').put(migration);
    });
    this.metadata = metadata;
  }

  private async dumpStores(): Promise<RawStores> {
    const tx = this.transaction(storeNames, 'readonly');
    const done = transactionDone(tx);
    const requests = storeNames.map((name) => requestResult(tx.objectStore(name).getAll()));
    for (const request of requests) request.catch(() => undefined);
    const rows = await Promise.all(requests);
    await done;
    return Object.fromEntries(storeNames.map((name, index) => [name, rows[index]])) as RawStores;
  }

  private async restoreStores(raw: RawStores): Promise<void> {
    await this.write(storeNames, (tx) => {
      for (const name of storeNames) {
        const store = tx.objectStore(name);
        store.clear();
        for (const row of raw[name]) store.put(row);
      }
    });
  }

  /** Clears every store, leaving an empty database as if it had never been filled. */
  async clearAll(): Promise<void> {
    await this.write(storeNames, (tx) => {
      for (const name of storeNames) tx.objectStore(name).clear();
    });
    this.metadata = null;
  }

  async writeMigrationCandidate(
    data: WorkspaceData,
    source: BrowserMigrationSource,
    now: Date = new Date(),
  ): Promise<void> {
    const time = now.toISOString();
    await this.replaceStores(
      { ...data, updatedAt: time },
      {
        key: 'canonical',
        status: 'pending',
        source,
        startedAt: time,
        log: [`${time}: copied ${source} into IndexedDB`],
      },
      { key: 'workspace', schemaVersion: 1, initialized: true, updatedAt: time },
    );
    const inspection = await this.inspect();
    if (!inspection.valid || inspection.data === null || !sameWorkspaceContent(data, inspection.data)) {
      throw new Error('IndexedDB migration could not be verified after read-back.');
    }
  }

  async completeMigration(now: Date = new Date()): Promise<void> {
    const inspection = await this.inspect();
    if (!inspection.valid || inspection.migration === null) {
      throw new CorruptStorageError('IndexedDB migration data is incomplete or corrupt.');
    }
    if (inspection.migration.status === 'complete') {
      this.metadata = inspection.metadata;
      return;
    }
    const time = now.toISOString();
    const { key, source, startedAt, log } = inspection.migration;
    const completed: MigrationStateRecord = {
      key,
      status: 'complete',
      source,
      startedAt,
      completedAt: time,
      log: [...log, `${time}: read-back verified; migration completed`],
    };
    await this.write(['migrationState'], (tx) => {
      tx.objectStore('migrationState').put(completed);
    });
    const stored = await this.readOne('migrationState', 'canonical');
    if (!isMigrationStateRecord(stored) || stored.status !== 'complete') {
      throw new Error('IndexedDB migration completion could not be verified.');
    }
    this.metadata = inspection.metadata;
  }

  nextMetadata(updatedAt: string, lastBackupAt: string | undefined = this.metadata?.lastBackupAt): MetadataRecord {
    const record: MetadataRecord = { key: 'workspace', schemaVersion: 1, initialized: true, updatedAt };
    if (lastBackupAt) record.lastBackupAt = lastBackupAt;
    return record;
  }

  async saveDailyNote(date: string, content: string, updatedAt: string): Promise<void> {
    const metadata = this.nextMetadata(updatedAt);
    const blank = content.trim() === '';
    await this.write(['dailyNotes', 'metadata'], (tx) => {
      if (blank) tx.objectStore('dailyNotes').delete(date);
      else tx.objectStore('dailyNotes').put({ date, content, updatedAt } satisfies DailyNoteRecord);
      tx.objectStore('metadata').put(metadata);
    });
    const row = await this.readOne('dailyNotes', date);
    if (blank) {
      if (row !== undefined) throw new Error('The daily note deletion could not be verified.');
    } else if (!isPlainObject(row) || row.content !== content) {
      throw new Error('The daily note write could not be verified.');
    }
    this.metadata = metadata;
  }

  async saveTasks(tasks: Task[], updatedAt: string): Promise<void> {
    refuseDuplicateTaskIds(tasks);
    const metadata = this.nextMetadata(updatedAt);
    await this.write(['boardTasks', 'metadata'], (tx) => {
      const store = tx.objectStore('boardTasks');
      store.clear();
      for (const task of tasks) store.put(task);
      tx.objectStore('metadata').put(metadata);
    });
    const stored = await this.readAll('boardTasks');
    const base = defaultWorkspaceData();
    if (!sameWorkspaceContent({ ...base, tasks }, { ...base, tasks: stored as Task[] })) {
      throw new Error('Board task writes could not be verified.');
    }
    this.metadata = metadata;
  }

  async saveSingleton(store: 'settings' | 'workspace', key: string, value: unknown, updatedAt: string): Promise<void> {
    const metadata = this.nextMetadata(updatedAt);
    await this.write([store, 'metadata'], (tx) => {
      tx.objectStore(store).put({ key, value });
      tx.objectStore('metadata').put(metadata);
    });
    const row = await this.readOne(store, key);
    if (!isPlainObject(row) || JSON.stringify(row.value) !== JSON.stringify(value)) {
      throw new Error('IndexedDB settings write could not be verified.');
    }
    this.metadata = metadata;
  }

  saveSettings(settings: UiSettings, updatedAt: string): Promise<void> {
    return this.saveSingleton('settings', 'app', settings, updatedAt);
  }

  saveWorkspaceSettings(workspace: WorkspaceUi, updatedAt: string): Promise<void> {
    return this.saveSingleton('workspace', 'current', workspace, updatedAt);
  }

  async replaceAll(data: WorkspaceData, now: Date = new Date()): Promise<void> {
    const time = now.toISOString();
    refuseDuplicateTaskIds(data.tasks);
    // A restore that cannot be verified must not leave the user with neither version.
    const previous = await this.dumpStores();
    const previousMetadata = this.metadata;
    const failure = new Error('Restored workspace could not be verified after read-back.');
    await this.replaceStores(
      { ...data, updatedAt: time },
      {
        key: 'canonical',
        status: 'complete',
        source: 'indexeddb',
        startedAt: data.migration.copiedAt,
        completedAt: time,
        log: [`${time}: workspace restored from a validated backup`],
      },
      this.nextMetadata(time),
    );
    let verified = false;
    try {
      verified = sameWorkspaceContent(data, await this.readData());
    } catch {
      verified = false;
    }
    if (!verified) {
      await this.restoreStores(previous).catch(() => undefined);
      this.metadata = previousMetadata;
      throw failure;
    }
  }

  async markBackupCreated(now: Date = new Date()): Promise<void> {
    const time = now.toISOString();
    const metadata = this.nextMetadata(this.metadata?.updatedAt ?? time, time);
    await this.write(['metadata'], (tx) => {
      tx.objectStore('metadata').put(metadata);
    });
    this.metadata = metadata;
  }
}

/** Whether the data holds anything a user would miss, so that a backup is worth asking for. */
export function hasNotesOrTasks(data: WorkspaceData): boolean {
  return Object.keys(data.dailyNotes).length > 0 || data.tasks.length > 0;
}

export async function openBrowserWorkspace(
  localStorage: ReadableStorage,
  factory: IDBFactory = globalThis.indexedDB,
  now: Date = new Date(),
): Promise<OpenedBrowserWorkspace> {
  const adapter = await BrowserWorkspaceStore.open(factory);
  try {
    const inspection = await adapter.inspect();
    if (inspection.valid && inspection.data !== null && inspection.migration !== null) {
      const pending = inspection.migration.status === 'pending';
      if (pending) await adapter.completeMigration(now);
      const data = await adapter.readData();
      const lastBackupAt = inspection.metadata?.lastBackupAt ?? null;
      const health: OpenedHealth = pending
        ? 'migration-completed'
        : hasNotesOrTasks(data) && !lastBackupAt
          ? 'backup-recommended'
          : 'ready';
      return { adapter, data, health, warnings: [], migrationSource: inspection.migration.source, lastBackupAt };
    }
    if (inspection.hasAnyRecords) {
      throw new CorruptStorageError(
        'IndexedDB contains incomplete or corrupt workspace records. Existing records were left untouched.',
      );
    }

    const imported = readLocalStorageWorkspace(localStorage, now);
    if (imported.error !== null) throw new LegacyDataError(imported.error);
    try {
      await adapter.writeMigrationCandidate(imported.data, imported.source, now);
      await adapter.completeMigration(now);
      const data = await adapter.readData();
      return {
        adapter,
        data,
        health: imported.source === 'empty' ? 'ready' : 'migration-completed',
        warnings: imported.warnings,
        migrationSource: imported.source,
        lastBackupAt: null,
      };
    } catch (error) {
      // Local storage is untouched, so an empty database lets the next start try again; a
      // half-written candidate would instead be refused as corrupt from then on.
      await adapter.clearAll().catch(() => undefined);
      throw error;
    }
  } catch (error) {
    adapter.close();
    throw asError(error, 'IndexedDB is unavailable.');
  }
}

async function databaseExists(factory: IDBFactory): Promise<boolean | null> {
  if (typeof factory.databases !== 'function') return null;
  try {
    const list = await factory.databases();
    return list.some((entry) => entry.name === databaseName);
  } catch {
    return null;
  }
}

export async function readExistingBrowserData(
  localStorage: ReadableStorage,
  factory: IDBFactory = globalThis.indexedDB,
): Promise<WorkspaceData | null> {
  if ((await databaseExists(factory)) !== false) {
    const adapter = await BrowserWorkspaceStore.open(factory);
    try {
      const inspection = await adapter.inspect();
      if (inspection.valid && inspection.data !== null) return inspection.data;
      if (inspection.hasAnyRecords) {
        throw new CorruptStorageError('Existing browser data is incomplete or corrupt. It was left untouched.');
      }
    } finally {
      adapter.close();
    }
  }
  const imported = readLocalStorageWorkspace(localStorage);
  if (imported.error !== null) throw new LegacyDataError(imported.error);
  return imported.source === 'empty' ? null : imported.data;
}
