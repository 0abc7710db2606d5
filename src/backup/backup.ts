import type { Task, WorkspaceData } from '../records/types';
import { isPlainObject, isWorkspaceData } from '../records/validators';
import { isValidDailyDate } from '../paths/workspace-paths';

export const backupFormat = 'vexo-daily-backup';

export interface BackupFile {
  format: typeof backupFormat;
  exportedAt: string;
  data: WorkspaceData;
  files?: Record<string, string>;
}

/**
 * The largest backup file that is read for a restore or merge. Every backup the app makes stays
 * within it, so that every backup it makes can be restored.
 */
export const backupSizeLimit = 100 * 1024 * 1024;
export const backupSizeLimitText = `${backupSizeLimit / (1024 * 1024)} MB`;

export type MergeRule = 'current' | 'backup' | 'both';

export interface BackupConflicts {
  count: number;
  noteDates: string[];
  taskIds: string[];
}

export function createBackup(
  data: WorkspaceData,
  now: Date = new Date(),
  files?: Record<string, string>,
): BackupFile {
  const backup: BackupFile = { format: backupFormat, exportedAt: now.toISOString(), data };
  if (files !== undefined) backup.files = files;
  return backup;
}

/** The text that is downloaded: two-space JSON without a final line feed. */
export function backupText(backup: BackupFile): string {
  return JSON.stringify(backup, null, 2);
}

export function isBackupFilePath(path: string): boolean {
  const segments = path.split('/');
  const last = segments[segments.length - 1];
  // Any character may stand before the extension, a line feed too (Linux allows it in names).
  if (!/^[^]+\.(md|markdown|txt)$/i.test(last)) return false;
  return segments.every(
    (segment) =>
      segment !== '' &&
      segment !== '.' &&
      segment !== '..' &&
      !segment.startsWith('.') &&
      !/[\\:\u0000]/.test(segment),
  );
}

/** Backups name Daily notes by the same dates the Daily page accepts. */
export const isValidBackupDate = isValidDailyDate;

// JSON.parse only ever yields these two prototypes; anything else was not read from a file.
function isPlainRecord(value: unknown): value is Record<string, unknown> {
  if (!isPlainObject(value)) return false;
  const prototype = Object.getPrototypeOf(value);
  return prototype === Object.prototype || prototype === null;
}

const invalidBackup = 'This is not a valid Harrowmere backup.';

export function parseBackup(text: string): BackupFile {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new Error('This file is not valid JSON.');
  }
  checkBackup(value);
  return value;
}

/**
 * Throws what a restore would say of `value` when it is no backup that a restore reads; checks
 * a backup about to be written without reading its whole text back.
 */
export function checkBackup(value: unknown): asserts value is BackupFile {
  if (!isPlainObject(value)) throw new Error(invalidBackup);
  if (value.format !== backupFormat || typeof value.exportedAt !== 'string') throw new Error(invalidBackup);
  if (!isWorkspaceData(value.data)) throw new Error(invalidBackup);
  if (!Object.keys(value.data.dailyNotes).every(isValidBackupDate)) throw new Error(invalidBackup);
  if ('files' in value) {
    // An array would pass a mere object test and reach the native import as a list.
    const files = value.files;
    if (!isPlainRecord(files)) throw new Error(invalidBackup);
    const valid = Object.entries(files).every(
      ([path, content]) => isBackupFilePath(path) && typeof content === 'string',
    );
    if (!valid) throw new Error(invalidBackup);
  }
}

/** The size of `text` in UTF-8, as a file holds it, without making the bytes. */
export function utf8Length(text: string): number {
  let bytes = text.length;
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) continue;
    if (unit < 0x800) {
      bytes += 1;
    } else if (unit >= 0xd800 && unit < 0xdc00 && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      // A surrogate pair: two units, four bytes.
      bytes += 2;
      i += 1;
    } else {
      // Three bytes; a lone surrogate is written as U+FFFD, also three.
      bytes += 2;
    }
  }
  return bytes;
}

function hasOwn(map: object, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(map, key);
}

export function findBackupConflicts(current: WorkspaceData, backup: WorkspaceData): BackupConflicts {
  const noteDates = Object.keys(backup.dailyNotes).filter(
    (date) => hasOwn(current.dailyNotes, date) && current.dailyNotes[date] !== backup.dailyNotes[date],
  );
  const currentById = new Map<string, Task>();
  for (const task of current.tasks) currentById.set(task.id, task);
  const taskIds = backup.tasks
    .filter((task) => {
      const mine = currentById.get(task.id);
      return mine !== undefined && JSON.stringify(mine) !== JSON.stringify(task);
    })
    .map((task) => task.id);
  return { count: noteDates.length + taskIds.length, noteDates, taskIds };
}

export function appendImportedCopy(current: string, backup: string): string {
  let heading = 'Imported backup copy';
  let n = 1;
  while (current.includes(`## ${heading}`)) {
    n += 1;
    heading = `Imported backup copy ${n}`;
  }
  return `${current.trimEnd()}\n\n---\n\n## ${heading}\n\n${backup}`;
}

export function mergeBackup(
  current: WorkspaceData,
  backup: WorkspaceData,
  rule: MergeRule = 'current',
  now: Date = new Date(),
): WorkspaceData {
  const conflicts = findBackupConflicts(current, backup);

  // Built from entry lists, never by assignment, so an outside key like "__proto__" stays data.
  const currentEntries = Object.entries(current.dailyNotes);
  const backupEntries = Object.entries(backup.dailyNotes);
  const dailyNotes = Object.fromEntries(
    rule === 'backup' ? [...currentEntries, ...backupEntries] : [...backupEntries, ...currentEntries],
  ) as Record<string, string>;
  if (rule === 'both') {
    for (const date of conflicts.noteDates) {
      Object.defineProperty(dailyNotes, date, {
        value: appendImportedCopy(current.dailyNotes[date], backup.dailyNotes[date]),
        enumerable: true,
        writable: true,
        configurable: true,
      });
    }
  }

  const conflictIds = new Set(conflicts.taskIds);
  const lastBackupTask = new Map<string, Task>();
  for (const task of backup.tasks) lastBackupTask.set(task.id, task);
  const tasks: Task[] =
    rule === 'backup'
      ? current.tasks.map((task) => (conflictIds.has(task.id) ? lastBackupTask.get(task.id)! : task))
      : [...current.tasks];
  const currentIds = new Set(current.tasks.map((task) => task.id));
  for (const task of backup.tasks) {
    if (!currentIds.has(task.id)) {
      tasks.push(task);
    } else if (rule === 'both' && conflictIds.has(task.id)) {
      const used = new Set(tasks.map((entry) => entry.id));
      let id = `${task.id}-imported`;
      for (let n = 2; used.has(id); n += 1) id = `${task.id}-imported-${n}`;
      tasks.push({ ...task, id, title: `${task.title} (imported)` });
    }
  }

  return { ...current, dailyNotes, tasks, updatedAt: now.toISOString() };
}

export function replaceFromBackup(
  current: WorkspaceData,
  backup: WorkspaceData,
  now: Date = new Date(),
): WorkspaceData {
  return { ...backup, migration: current.migration, updatedAt: now.toISOString() };
}
