import { BrowserWorkspaceStore, hasNotesOrTasks, openBrowserWorkspace } from '../browser-store/store';
import { errorMessage } from '../browser-store/idb';
import { readLocalStorageWorkspace } from '../records/legacy';
import type { DailyNote, WorkspaceData } from '../records/types';
import { defaultWorkspaceData, stampUpdatedAt } from '../records/validators';
import { dailyNotePath } from '../paths/workspace-paths';
import type { OperationResult, PersistenceRequestResult } from './types';
import type { Backend, DataStep, StoreCore } from './core';

const browserUnavailableText = 'IndexedDB storage is not available. Your edit remains in the editor but was not saved.';
const inkKeyPrefix = 'harrowmere-ink:';

/** The browser page: the Workspace data in IndexedDB, drawings in local storage. */
export class BrowserBackend implements Backend {
  private adapter: BrowserWorkspaceStore | null = null;

  constructor(private readonly core: StoreCore) {}

  defaultData(now: Date): WorkspaceData {
    return defaultWorkspaceData(now);
  }

  fallbackData(): WorkspaceData {
    const env = this.core.env;
    try {
      return readLocalStorageWorkspace(env.localStorage(), env.now()).data;
    } catch {
      return defaultWorkspaceData(env.now());
    }
  }

  start(run: number): () => void {
    void this.open(run);
    return () => {
      if (this.adapter) {
        this.adapter.close();
        this.adapter = null;
      }
    };
  }

  private async open(run: number): Promise<void> {
    const core = this.core;
    try {
      const factory = core.env.indexedDB();
      if (!factory) throw new Error('IndexedDB is unavailable in this browser.');
      const opened = await openBrowserWorkspace(core.env.localStorage(), factory, core.env.now());
      if (!core.isCurrent(run)) {
        opened.adapter.close();
        return;
      }
      this.adapter = opened.adapter;
      core.commitData(opened.data);
      core.setState({
        warnings: opened.warnings,
        storageHealth: opened.health,
        lastBackupAt: opened.lastBackupAt,
        ready: true,
      });
    } catch (error) {
      core.startupFailed(run, error);
    }
  }

  /** Only for use inside a `write` step, which has checked that the database is open. */
  private get db(): BrowserWorkspaceStore {
    if (!this.adapter) throw new Error(browserUnavailableText);
    return this.adapter;
  }

  write(step: DataStep, afterCommit?: () => Promise<void>): Promise<OperationResult> {
    const core = this.core;
    core.setState({ storageHealth: 'saving' });
    return core.runOnQueue(async (): Promise<OperationResult> => {
      let data: WorkspaceData;
      try {
        if (!this.adapter) throw new Error(browserUnavailableText);
        data = await step(core.latestData);
      } catch (error) {
        return core.writeFailed(errorMessage(error, 'Browser storage operation failed.'));
      }
      core.acceptSavedData(data);
      core.setState({
        storageHealth: hasNotesOrTasks(data) && !core.state.lastBackupAt ? 'backup-recommended' : 'ready',
      });
      if (afterCommit) await afterCommit();
      return { ok: true };
    });
  }

  requireDesktop(message: string): void {
    throw new Error(message);
  }

  async refreshWorkspaceFiles(): Promise<void> {}

  saveDailyNote(date: string, content: string, _force: boolean, data: WorkspaceData): Promise<void> {
    return this.db.saveNote(date, content, data.updatedAt);
  }

  saveTheme(data: WorkspaceData): Promise<void> {
    return this.db.saveSettings(data.settings, data.updatedAt);
  }

  saveWorkspaceName(data: WorkspaceData): Promise<void> {
    return this.db.saveWorkspaceSettings(data.workspace, data.updatedAt);
  }

  saveTasks(data: WorkspaceData): Promise<void> {
    return this.db.saveTasks(data.tasks, data.updatedAt);
  }

  async replaceAll(data: WorkspaceData): Promise<WorkspaceData> {
    const now = this.core.env.now();
    const next = stampUpdatedAt(data, now);
    await this.db.replaceAll(next, now);
    return next;
  }

  async readDailyNote(date: string): Promise<DailyNote> {
    const core = this.core;
    const notes = core.latestData.dailyNotes;
    const content = Object.prototype.hasOwnProperty.call(notes, date) ? notes[date] : '';
    return {
      date,
      relativePath: dailyNotePath(date, core.latestDailyConfig),
      content,
      exists: content !== '',
      revision: null,
      encoding: 'utf-8',
      writableAsUtf8: true,
      modifiedAtMs: null,
    };
  }

  /** The Daily notes this browser keeps, by the search's rule. */
  async searchNotes(query: string): Promise<string[] | null> {
    const core = this.core;
    const wanted = query.toLowerCase();
    return Object.entries(core.latestData.dailyNotes)
      .filter(([, content]) => content.toLowerCase().includes(wanted))
      .map(([date]) => dailyNotePath(date, core.latestDailyConfig));
  }

  async readInk(path: string): Promise<string | null> {
    try {
      return this.core.env.localStorage().getItem(inkKeyPrefix + path);
    } catch {
      return null;
    }
  }

  async saveInk(path: string, content: string | null): Promise<void> {
    const storage = this.core.env.localStorage();
    if (content === null) storage.removeItem(inkKeyPrefix + path);
    else storage.setItem(inkKeyPrefix + path, content);
  }

  markBackupCreated(): Promise<OperationResult> {
    const core = this.core;
    return this.write(async (latest) => {
      const now = core.env.now();
      await this.db.markBackupCreated(now);
      core.setState({ lastBackupAt: now.toISOString() });
      return latest;
    });
  }

  async requestPersistentStorage(): Promise<PersistenceRequestResult> {
    const storage = this.core.env.navigator?.storage;
    if (!storage || typeof storage.persist !== 'function') {
      return { ok: false, message: 'Persistent browser storage is not available here.' };
    }
    try {
      if (typeof storage.persisted === 'function' && (await storage.persisted())) {
        return { ok: true, message: 'This browser has already granted persistent storage.' };
      }
      return (await storage.persist())
        ? { ok: true, message: 'Persistent browser storage was granted.' }
        : { ok: false, message: 'The browser did not grant persistent storage. Backups remain recommended.' };
    } catch {
      return { ok: false, message: 'The browser could not complete the persistence request.' };
    }
  }
}
