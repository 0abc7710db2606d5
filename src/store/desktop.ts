import type { DailyNote, WorkspaceData, WorkspaceStatus } from '../records/types';
import { defaultWorkspaceData } from '../records/validators';
import { defaultDailyConfig } from '../paths/workspace-paths';
import type { OperationResult, PersistenceRequestResult } from './types';
import {
  failureText,
  withDailyNote,
  type Backend,
  type DataStep,
  type LoadedSnapshot,
  type StoreCore,
} from './core';

interface BootstrapRecord extends LoadedSnapshot {
  status: WorkspaceStatus;
}

export const workspaceChangedText =
  'The Workspace changed before this edit was saved. It was not written into the other Workspace.';

/** A ready status carries only warnings in its message: what opened, but should be looked at. */
export function startupWarnings(status: WorkspaceStatus): string[] {
  return status.state === 'ready' && status.message ? [status.message] : [];
}

export function defaultNativeWorkspaceData(now: Date = new Date()): WorkspaceData {
  return { ...defaultWorkspaceData(now), workspace: { name: 'Harrowmere Workspace', storageMode: 'native' } };
}

export function withNativeStorageMode(data: WorkspaceData): WorkspaceData {
  return { ...data, workspace: { ...data.workspace, storageMode: 'native' } };
}

/** The desktop app: the Workspace folder, read and written through the native commands. */
export class DesktopBackend implements Backend {
  // Start-up reads the Workspace once; a second start (React's development remount) reuses it.
  private bootstrapPromise: Promise<BootstrapRecord> | null = null;

  constructor(private readonly core: StoreCore) {}

  private get api() {
    return this.core.env.api;
  }

  defaultData(now: Date): WorkspaceData {
    return defaultNativeWorkspaceData(now);
  }

  fallbackData(): WorkspaceData {
    return defaultNativeWorkspaceData(this.core.env.now());
  }

  start(run: number): () => void {
    const core = this.core;
    const doc = core.env.document;
    let onVisibility: (() => void) | null = null;
    core.env.setCloseHandler?.((mode) => core.flushBeforeClose(mode));
    if (doc) {
      onVisibility = () => {
        if (doc.visibilityState === 'visible') core.refreshWorkspaceFiles().catch(() => undefined);
      };
      doc.addEventListener('visibilitychange', onVisibility);
    }
    void this.open(run);
    return () => {
      if (onVisibility && doc) doc.removeEventListener('visibilitychange', onVisibility);
    };
  }

  private async open(run: number): Promise<void> {
    const core = this.core;
    try {
      this.bootstrapPromise ??= this.bootstrap();
      const record = await this.bootstrapPromise;
      if (!core.isCurrent(run)) return;
      if (record.status.state === 'ready') {
        core.applyWorkspaceSnapshot(record, record.status);
        core.setState({ warnings: startupWarnings(record.status) });
      } else {
        core.commitData(defaultNativeWorkspaceData(core.env.now()));
        core.setState({ workspaceStatus: record.status, storageHealth: 'error', lastError: record.status.message });
      }
      if (!core.isCurrent(run)) return;
      await core.ensureSubscribed();
      if (core.isCurrent(run)) core.setState({ ready: true });
    } catch (error) {
      core.startupFailed(run, error);
    }
  }

  private async bootstrap(): Promise<BootstrapRecord> {
    const status = await this.api.bootstrap();
    if (status.state !== 'ready') {
      return { status, data: null, files: [], directories: [], dailyRevisions: {}, dailyConfig: defaultDailyConfig };
    }
    return { status, ...(await this.core.loadReadyWorkspace()) };
  }

  write(step: DataStep, afterCommit?: () => Promise<void>): Promise<OperationResult> {
    const core = this.core;
    core.setState({ storageHealth: 'saving' });
    // A queued write runs only in the Workspace it was asked for.
    const epoch = core.workspaceEpoch;
    return core.runOnQueue(async (): Promise<OperationResult> => {
      let data: WorkspaceData;
      try {
        if (epoch !== core.workspaceEpoch) throw new Error(workspaceChangedText);
        data = await step(core.latestData);
      } catch (error) {
        return core.writeFailed(failureText(error));
      }
      core.acceptSavedData(data);
      if (afterCommit) await afterCommit();
      return { ok: true };
    });
  }

  requireDesktop(): void {}

  async refreshWorkspaceFiles(): Promise<void> {
    const epoch = this.core.workspaceEpoch;
    const [files, directories] = await Promise.all([this.api.listFiles(), this.api.listDirectories()]);
    // Lists that answer after a switch may belong to the Workspace left behind; the switch
    // brought the new one's own.
    if (epoch === this.core.workspaceEpoch) this.core.setState({ files, directories });
  }

  async saveDailyNote(date: string, content: string, force: boolean, _data: WorkspaceData, expectedRevision: string | null): Promise<void> {
    const revisions = this.core.dailyRevisions;
    const result = await this.api.saveDaily(date, content, expectedRevision, force);
    if (result.revision) revisions.set(date, result.revision);
    else revisions.delete(date);
  }

  saveTheme(data: WorkspaceData): Promise<void> {
    return this.api.saveSettings(data.workspace.name, data.settings.theme);
  }

  saveWorkspaceName(data: WorkspaceData): Promise<void> {
    return this.api.saveSettings(data.workspace.name, data.settings.theme);
  }

  saveTasks(data: WorkspaceData): Promise<void> {
    return this.api.saveBoard(data.tasks);
  }

  async replaceAll(data: WorkspaceData): Promise<WorkspaceData> {
    await this.api.replaceSnapshot(withNativeStorageMode(data));
    return this.core.reloadNow();
  }

  /**
   * On the persistence queue: a read that answered after a save of the same note had committed
   * would put the older text and revision back over the newer ones.
   */
  readDailyNote(date: string): Promise<DailyNote> {
    const core = this.core;
    return core.runOnQueue(async () => {
      const note = await this.api.readDaily(date);
      if (note.revision) core.dailyRevisions.set(date, note.revision);
      else core.dailyRevisions.delete(date);
      core.noteDailyRead(date);
      const latest = core.latestData;
      core.commitData({ ...latest, dailyNotes: withDailyNote(latest.dailyNotes, date, note.exists ? note.content : null) });
      return note;
    });
  }

  searchNotes(query: string): Promise<string[] | null> {
    return this.api.searchNotes(query);
  }

  readInk(path: string): Promise<string | null> {
    return this.api.readInk(path);
  }

  saveInk(path: string, content: string | null): Promise<void> {
    return this.api.saveInk(path, content);
  }

  async markBackupCreated(): Promise<OperationResult> {
    this.core.setState({ lastBackupAt: this.core.env.now().toISOString() });
    return { ok: true };
  }

  async requestPersistentStorage(): Promise<PersistenceRequestResult> {
    return { ok: true, message: 'Native Workspace files do not use browser persistence.' };
  }
}
