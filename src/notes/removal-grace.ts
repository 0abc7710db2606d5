import type { ChangeCause, DailyNote, NoteFile } from '../records/types';
import type { NotesCore } from './notes-state';
import { applyExternalChange, goneOnDisk, type NoteTab } from './tabs';

/**
 * Tools that replace a file (a checkout, a stash, several sync programs) delete it and write it
 * again a moment later. A note found gone is taken for removed only when it is still gone this
 * long after: until then the tab goes on taking keys, and no dialog stands in their way.
 */
export const removalGraceMs = 1000;

export interface DiskVersion {
  file: NoteFile | DailyNote;
  /** The note was gone at the first look and came back within the grace. */
  returned: boolean;
}

/**
 * The note at `path` (the Daily note of `dailyDate`) as the disk holds it once a removal has had
 * its grace; null when it is still gone. Run in the path's chain, so that no save of the tab goes
 * out meanwhile: one would meet the gap and take it for a removal.
 */
export async function readSettled(core: NotesCore, path: string, dailyDate: string | null): Promise<DiskVersion | null> {
  const look = async (): Promise<NoteFile | DailyNote | null> => {
    const store = core.live.store;
    try {
      const file = dailyDate ? await store.readDailyNote(dailyDate) : await store.readFile(path);
      return 'exists' in file && !file.exists ? null : file;
    } catch (error) {
      if (goneOnDisk(error)) return null;
      throw error;
    }
  };
  const first = await look();
  if (first) return { file: first, returned: false };
  await new Promise((resolve) => setTimeout(resolve, removalGraceMs));
  const again = await look();
  return again ? { file: again, returned: true } : null;
}

/** The tab paused as removed; what removed it, when the page knows, stays known. */
export function removedTab(latest: NoteTab, cause?: ChangeCause): NoteTab {
  const removed = applyExternalChange(latest, 'removed');
  // The watcher's report of a removal the page made itself says less than the page knows.
  const known = cause ?? (latest.conflict?.kind === 'removed' ? latest.conflict.cause : undefined);
  return known ? { ...removed, conflict: { kind: 'removed', external: '', cause: known } } : removed;
}
