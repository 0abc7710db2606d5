import type { ChangeCause, FileChangeEvent } from '../records/types';
import { dailyNotePath, normalizePath } from '../paths/workspace-paths';
import type { StoreCore } from './engine-interface';

/**
 * What the page knew of its notes before a restore, merge or import. Those commands record
 * their writes as the app's own, so no change report follows them: the open tabs learn what
 * they changed by comparing this with what is there afterwards.
 */
export interface KnownNotes {
  dailyRevisions: Map<string, string>;
  dailyTexts: Record<string, string>;
  fileRevisions: Map<string, string>;
}

export function knownNotes(core: StoreCore): KnownNotes {
  return {
    dailyRevisions: new Map(core.dailyRevisions),
    dailyTexts: { ...core.state.data.dailyNotes },
    fileRevisions: new Map(core.fileRevisions),
  };
}

/**
 * Hands every note the operation changed to the change routing, as a change made outside the
 * tabs: a clean tab takes the new text, a tab with unsaved typing keeps it and offers the
 * choice, a tab whose note went to recovery is told that it was removed, and by what when
 * `removedBy` is given. Runs on the persistence queue after the operation, with the snapshot and
 * the file lists already reloaded.
 */
export async function reportChangedNotes(core: StoreCore, before: KnownNotes, removedBy?: ChangeCause): Promise<void> {
  const changes: FileChangeEvent[] = [];
  const removal = (relativePath: string): FileChangeEvent =>
    removedBy ? { relativePath, kind: 'removed', cause: removedBy } : { relativePath, kind: 'removed' };
  const config = core.state.dailyConfig;
  const latestTexts = core.state.data.dailyNotes;
  const dates = new Set([
    ...before.dailyRevisions.keys(),
    ...core.dailyRevisions.keys(),
    ...Object.keys(before.dailyTexts),
    ...Object.keys(latestTexts),
  ]);
  for (const date of dates) {
    const was = before.dailyRevisions.get(date);
    const now = core.dailyRevisions.get(date);
    const textChanged = (before.dailyTexts[date] ?? null) !== (latestTexts[date] ?? null);
    if (was === now && !textChanged) continue;
    // Until its tab has read the new note, a save of the old text goes out with the revision the
    // tab knew and meets the change as a conflict, never overwriting it.
    if (was === undefined) core.dailyRevisions.delete(date);
    else core.dailyRevisions.set(date, was);
    const exists = now !== undefined || Object.hasOwn(latestTexts, date);
    changes.push(exists ? { relativePath: dailyNotePath(date, config), kind: 'modified' } : removal(dailyNotePath(date, config)));
  }

  const listed = new Set(core.state.files.map((file) => normalizePath(file.relativePath)));
  await Promise.all(
    [...before.fileRevisions].map(async ([path, was]) => {
      if (!listed.has(normalizePath(path))) {
        changes.push(removal(path));
        return;
      }
      try {
        const file = await core.backend.readFile(path);
        if (file.revision !== was) changes.push({ relativePath: path, kind: 'modified' });
      } catch {
        // The tab's own read shows why the note cannot be read.
        changes.push({ relativePath: path, kind: 'modified' });
      }
    }),
  );
  for (const change of changes) core.queueExternalChange(change);
}
