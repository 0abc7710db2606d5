import type { WorkspaceData, WorkspaceStatus } from '../records/types';
import { defaultDailyConfig } from '../paths/workspace-paths';
import type { LoadedSnapshot, StoreCore } from './engine-interface';

type SnapshotHost = Pick<StoreCore, 'state' | 'commitData' | 'noteDailyRead' | 'backend' | 'runOnQueue'> & {
  dailyRevisions: Map<string, string>;
  boardRevision: string | null;
};

/** Shows a read of the Workspace and takes its revisions; null when it holds no data. */
export function applySnapshot(core: SnapshotHost, record: LoadedSnapshot, status: WorkspaceStatus): WorkspaceData | null {
  if (record.data === null) return null;
  const revisions = new Map(Object.entries(record.dailyRevisions));
  for (const date of new Set([...core.dailyRevisions.keys(), ...revisions.keys()])) {
    if (core.dailyRevisions.get(date) !== revisions.get(date)) core.noteDailyRead(date);
  }
  core.dailyRevisions = revisions;
  core.boardRevision = record.boardRevision;
  const config = record.dailyConfig ?? defaultDailyConfig;
  const rendered = core.state.dailyConfig;
  const same = rendered.folder === config.folder && rendered.layout === config.layout;
  // One change for the views: a Workspace's status never shows beside another one's lists,
  // or the sidebar rebuilt for it would prune that Workspace's folders against them.
  core.commitData(record.data, {
    dailyConfig: same ? rendered : config,
    files: record.files,
    directories: record.directories,
    workspaceStatus: { ...status, state: 'ready', message: null },
    storageHealth: 'ready',
    lastError: null,
  });
  return record.data;
}

/** Loads and applies the snapshot at once; only for use inside a step of the queue. */
export async function reloadNow(core: SnapshotHost): Promise<WorkspaceData> {
  const loaded = await core.backend.loadWorkspace();
  return applySnapshot(core, loaded, loaded.snapshotStatus)!;
}

/**
 * A reload for a change of board.json. It says nothing new of the Daily notes: a Daily note
 * changed outside has its own report, and until its tab has read it, a save of the text typed
 * on the old one must go out with the revision that text was based on and meet the change as
 * a conflict. So the revisions the page holds are kept; only dates it knows nothing of are taken.
 */
export function reloadForBoardChange(core: SnapshotHost): Promise<WorkspaceData> {
  return core.runOnQueue(async () => {
    const loaded = await core.backend.loadWorkspace();
    const dailyRevisions = { ...loaded.dailyRevisions, ...Object.fromEntries(core.dailyRevisions) };
    return applySnapshot(core, { ...loaded, dailyRevisions }, loaded.snapshotStatus)!;
  });
}

/** Per Daily date, how often a read from disk (not our own save) replaced its revision. */
export class DailyReads {
  private readonly counts = new Map<string, number>();

  note(date: string): void {
    this.counts.set(date, (this.counts.get(date) ?? 0) + 1);
  }

  /**
   * Taken when a Daily save is asked for; answers the revision to send when it runs. Saves of a
   * date chain (each sends what the one before brought back), but a revision read from disk in
   * between belongs to a text the saved one was not typed on: then the revision known at the
   * ask goes out, so an outside change read meanwhile is refused as a conflict, not overwritten.
   */
  saveBasis(date: string, revisions: () => Map<string, string>): () => string | null {
    const revision = revisions().get(date) ?? null;
    const reads = this.counts.get(date) ?? 0;
    return () => ((this.counts.get(date) ?? 0) === reads ? (revisions().get(date) ?? null) : revision);
  }
}
