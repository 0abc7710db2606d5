// The words of the backup handlers' answers that carry more than one fixed sentence.
import { backupSizeLimitText } from '../backup/backup';
import type { LeftOutNote } from '../store/types';
import { plural } from './outcome';

export const replaceQuestion =
  'Replace all current Harrowmere notes, settings, and board tasks with this backup? Files not in the backup are moved to the recovery folder, not deleted.';

/** Where what a replace displaces is not kept in a recovery folder (the browser), it goes to the user first. */
export function replaceQuestionKeeping(keptAs: string): string {
  return `Replace all current Harrowmere notes, settings, and board tasks with this backup? A backup of the current data is downloaded first as ${keptAs}. Drawings stay in this browser as they are.`;
}

export function withKept(answer: string, keptAs: string | null): string {
  return keptAs === null ? answer : `${answer} The data it replaced was downloaded first as ${keptAs}.`;
}

function megabytes(bytes: number): string {
  return (bytes / (1024 * 1024)).toFixed(1);
}

export function tooLargeText(what: string): string {
  return `Backup not downloaded: ${what}, and backups larger than ${backupSizeLimitText} cannot be restored. Copy the Workspace folder instead; it holds every note as an ordinary file.`;
}

export function notesTooLargeText(bytes: number): string {
  return tooLargeText(`the Workspace's notes alone come to ${megabytes(bytes)} MB`);
}

export function backupTooLargeText(bytes: number): string {
  return tooLargeText(`it would be ${megabytes(bytes)} MB`);
}

export function unsavedText(titles: string[]): string {
  return `It holds the notes as saved on disk, without the unsaved text of ${titles.join(', ')}.`;
}

function why(note: LeftOutNote): string {
  if (note.cause === 'encoding') return 'its bytes are not UTF-8 or UTF-16 text';
  if (note.cause === 'name') return 'a backup cannot hold its name';
  return `it could not be read: ${note.error ?? 'unknown error'}`;
}

/** The message line stays readable with many: a few are named, the rest counted. */
const namedAtMost = 3;

export function leftOutText(notes: LeftOutNote[]): string {
  const named = notes.slice(0, namedAtMost).map((note) => `${note.path} (${why(note)})`);
  const rest = notes.length - named.length;
  const list = rest > 0 ? `${named.join('; ')}; and ${plural(rest, 'more note')}` : named.join('; ');
  return `Left out: ${list}. Copy the Workspace folder to keep ${notes.length === 1 ? 'it' : 'them'}.`;
}

/**
 * Where drawings are known to be absent, nothing is said of them. `folderNamed`: the answer
 * already told the user to copy the Workspace folder.
 */
export function drawingsText(drawings: boolean | null, native: boolean, folderNamed: boolean): string | null {
  if (drawings === false) return null;
  if (!native) return 'Drawings are not part of a backup; they stay in this browser.';
  return folderNamed ? 'Drawings are not part of a backup either.' : 'Drawings are not part of a backup; copy the Workspace folder to keep them.';
}
