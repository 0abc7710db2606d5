import type { ChangeCause, DailyNote, NoteFile } from '../records/types';
import { pathKey } from '../paths/workspace-paths';
import type { NotesCore } from './notes-state';
import { applyExternalChange, goneOnDisk, type NoteTab } from './tabs';

/**
 * Tools that replace a file (a checkout, a stash, several sync programs) delete it and write it
 * again a moment later. A note found gone is taken for removed only when it is still gone this
 * long after, with no other change of it reported meanwhile: until then the tab goes on taking
 * keys, and no dialog stands in their way.
 */
export const removalGraceMs = 1000;
/** A note that keeps changing is taken as it is found after this many graces. */
const mostGraces = 5;

/** How many outside changes of each note the view has been handed, by lock key. */
const changesSeen = new WeakMap<NotesCore, Map<string, number>>();

export function noteOutsideChange(core: NotesCore, path: string): void {
  const seen = changesSeen.get(core) ?? new Map<string, number>();
  changesSeen.set(core, seen);
  seen.set(pathKey(path), (seen.get(pathKey(path)) ?? 0) + 1);
}

function changesOf(core: NotesCore, path: string): number {
  return changesSeen.get(core)?.get(pathKey(path)) ?? 0;
}

export interface DiskVersion {
  file: NoteFile | DailyNote;
  /** The note was gone at the first look and came back within the grace. */
  returned: boolean;
}

/**
 * The note at `path` (the Daily note of `dailyDate`) as the disk holds it once a removal has had
 * its grace; null when it is still gone. Run in the path's chain, so that no save of the tab goes
 * out meanwhile: one would meet the gap and take it for a removal. `whileWaiting` runs once the
 * first look finds it gone, before the grace.
 */
export async function readSettled(
  core: NotesCore,
  path: string,
  dailyDate: string | null,
  whileWaiting?: () => void,
): Promise<DiskVersion | null> {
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
  whileWaiting?.();
  for (let grace = 1; ; grace++) {
    const changes = changesOf(core, path);
    await new Promise((resolve) => setTimeout(resolve, removalGraceMs));
    // The view is gone, or holds another Workspace: nothing here is waited for any more.
    if (core.disposed) return null;
    const again = await look();
    if (again) return { file: again, returned: true };
    // Changed again meanwhile, and gone at this look: the tool is not done yet.
    if (changesOf(core, path) === changes || grace >= mostGraces) return null;
  }
}

/** The tab paused as removed; what removed it, when the page knows, stays known. */
export function removedTab(latest: NoteTab, cause?: ChangeCause): NoteTab {
  const removed = applyExternalChange(latest, 'removed');
  // The watcher's report of a removal the page made itself says less than the page knows.
  const known = cause ?? (latest.conflict?.kind === 'removed' ? latest.conflict.cause : undefined);
  return known ? { ...removed, conflict: { kind: 'removed', external: '', cause: known } } : removed;
}
