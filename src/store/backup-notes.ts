// The notes a backup made from the Workspace folder carries, and the ones it cannot.
import { dailyDateFromPath } from '../paths/workspace-paths';
import { errorText, Refusal } from '../records/refusal';
import type { DailyConfig, NoteFile, WorkspaceData } from '../records/types';
import type { LeftOutNote } from './types';

export interface BackupNotes {
  data: WorkspaceData;
  files: Record<string, string>;
  leftOut: LeftOutNote[];
}

type Read = { path: string; date: string | null } & ({ note: NoteFile } | { failure: Refusal });

async function readNote(read: (path: string) => Promise<NoteFile>, path: string, date: string | null): Promise<Read> {
  try {
    return { path, date, note: await read(path) };
  } catch (failure) {
    // Only the native side's word on this one note leaves it out; anything else stops the backup.
    if (!(failure instanceof Refusal)) throw failure;
    return { path, date, failure };
  }
}

function leftOutNote(path: string, failure: Refusal): LeftOutNote {
  // Invalid data is what the note's bytes gave when decoded; other refusals are of the read.
  return failure.kind === 'invalid-data'
    ? { path, cause: 'encoding', error: null }
    : { path, cause: 'unreadable', error: errorText(failure) };
}

/**
 * Daily notes travel in the backup's data, every other listed note in its files. A Daily note the
 * data lacks (the Workspace's data leaves out what it cannot decode) is read again to learn why,
 * so that no listed note is left out without a word; one that reads now goes into the data.
 */
export async function readBackupNotes(
  read: (path: string) => Promise<NoteFile>,
  listed: readonly string[],
  data: WorkspaceData,
  dailyConfig: DailyConfig,
): Promise<BackupNotes> {
  const wanted = listed.flatMap((path) => {
    const date = dailyDateFromPath(path, dailyConfig);
    return date !== null && Object.prototype.hasOwnProperty.call(data.dailyNotes, date) ? [] : [{ path, date }];
  });
  const reads = await Promise.all(wanted.map(({ path, date }) => readNote(read, path, date)));
  const files: [string, string][] = [];
  const daily: [string, string][] = [];
  const leftOut: LeftOutNote[] = [];
  for (const entry of reads) {
    if ('note' in entry) (entry.date === null ? files : daily).push([entry.date ?? entry.path, entry.note.content]);
    // A note removed since it was listed is no longer part of the Workspace.
    else if (entry.failure.kind !== 'not-found') leftOut.push(leftOutNote(entry.path, entry.failure));
  }
  const dailyNotes = daily.length === 0 ? data.dailyNotes : Object.fromEntries([...Object.entries(data.dailyNotes), ...daily]);
  return { data: { ...data, dailyNotes }, files: Object.fromEntries(files), leftOut };
}
