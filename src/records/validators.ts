import {
  taskColumnValues,
  taskStatusValues,
  type Task,
  type WorkspaceData,
} from './types';

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function isTask(value: unknown): value is Task {
  if (!isPlainObject(value)) return false;
  return (
    typeof value.id === 'string' &&
    typeof value.title === 'string' &&
    typeof value.note === 'string' &&
    typeof value.ownerName === 'string' &&
    typeof value.ownerEmail === 'string' &&
    (taskStatusValues as readonly unknown[]).includes(value.status) &&
    (taskColumnValues as readonly unknown[]).includes(value.column) &&
    typeof value.sortOrder === 'number' &&
    typeof value.createdAt === 'number' &&
    typeof value.updatedAt === 'number'
  );
}

export function isStringMap(value: unknown): value is Record<string, string> {
  return isPlainObject(value) && Object.values(value).every((entry) => typeof entry === 'string');
}

// Stored data from older versions may carry these values as other types whose text form
// matches, so only the text form is compared. Outside JSON can hold an object that has no text
// form at all ({"toString": 1} makes the conversion throw); such a value matches nothing.
export function textIs(value: unknown, ...allowed: string[]): boolean {
  let text: string;
  try {
    text = String(value);
  } catch {
    return false;
  }
  return allowed.includes(text);
}

export function isWorkspaceData(value: unknown): value is WorkspaceData {
  if (!isPlainObject(value) || value.schemaVersion !== 1) return false;
  if (!isStringMap(value.dailyNotes)) return false;
  if (!Array.isArray(value.tasks) || !value.tasks.every(isTask)) return false;
  const { settings, workspace, migration } = value;
  if (!isPlainObject(settings) || !textIs(settings.theme, 'light', 'dark')) return false;
  if (
    !isPlainObject(workspace) ||
    typeof workspace.name !== 'string' ||
    !textIs(workspace.storageMode, 'browser', 'native')
  ) {
    return false;
  }
  if (
    !isPlainObject(migration) ||
    !textIs(migration.status, 'pending', 'complete') ||
    typeof migration.copiedAt !== 'string' ||
    !Array.isArray(migration.sourceKeys) ||
    !migration.sourceKeys.every((key) => typeof key === 'string')
  ) {
    return false;
  }
  return typeof value.updatedAt === 'string';
}

export function defaultWorkspaceData(now: Date = new Date()): WorkspaceData {
  const time = now.toISOString();
  return {
    schemaVersion: 1,
    dailyNotes: {},
    tasks: [],
    settings: { theme: 'dark' },
    workspace: { name: 'Harrowmere Workspace', storageMode: 'browser' },
    migration: { status: 'pending', copiedAt: time, sourceKeys: [] },
    updatedAt: time,
  };
}

export function stampUpdatedAt<T extends WorkspaceData>(data: T, now: Date = new Date()): T {
  return { ...data, updatedAt: now.toISOString() };
}

export function parseStoredJson(text: string | null): unknown {
  return text === null ? null : JSON.parse(text);
}

/**
 * Copies the own entries of an outside map into a new object. Keys are defined, never
 * assigned, so a key such as "__proto__" stays an ordinary entry instead of replacing the
 * copy's prototype.
 */
export function copyStringMap(source: Record<string, string>): Record<string, string> {
  return Object.fromEntries(Object.entries(source));
}
