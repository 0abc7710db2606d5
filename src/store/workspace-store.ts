import { BrowserWorkspaceStore, openBrowserWorkspace, readExistingBrowserData } from '../browser-store/store';
import { errorMessage } from '../browser-store/idb';
import { readLocalStorageWorkspace } from '../records/legacy';
import type {
  DailyConfig,
  DailyNote,
  FileChangeEvent,
  FileEntry,
  MigrationChoice,
  NoteFile,
  Theme,
  WorkspaceData,
  WorkspaceStatus,
} from '../records/types';
import { defaultWorkspaceData, stampUpdatedAt } from '../records/validators';
import type { NativeApi } from '../native-api/types';
import type {
  CopyResult,
  EditorFlusher,
  OperationResult,
  PathRemapper,
  PersistenceRequestResult,
  TaskListChange,
  WorkspaceStoreOperations,
  WorkspaceStoreState,
} from './types';
import {
  dailyDateFromPath,
  dailyNotePath,
  defaultDailyConfig,
  remapPathKeys,
  remapPathPrefix,
} from './workspace-paths';

/** The browser facilities the store uses, injectable so that tests can stand in for them. */
export interface StoreEnvironment {
  native: boolean;
  api: NativeApi;
  /** The browser's IndexedDB, or undefined where it is missing. */
  indexedDB: () => IDBFactory | undefined;
  /** Local storage; may throw where storage access is denied. */
  localStorage: () => Storage;
  now: () => Date;
  document?: Document;
  navigator?: Navigator;
  /** Hook of the window shell that runs before the window closes. */
  setCloseHandler?: (handler: () => Promise<unknown>) => void;
}

export class RequestGeneration {
  current = 0;
  begin(): number {
    this.current += 1;
    return this.current;
  }
  invalidate(generation: number): void {
    if (this.current === generation) this.current += 1;
  }
  isCurrent(generation: number): boolean {
    return this.current === generation;
  }
}

interface LoadedSnapshot {
  data: WorkspaceData | null;
  files: FileEntry[];
  directories: string[];
  dailyRevisions: Record<string, string>;
  dailyConfig: DailyConfig;
}

interface BootstrapRecord extends LoadedSnapshot {
  status: WorkspaceStatus;
}

const workspaceChangedText =
  'The Workspace changed before this edit was saved. It was not written into the other Workspace.';
const browserUnavailableText = 'IndexedDB storage is not available. Your edit remains in the editor but was not saved.';
const desktopFilesText = 'Workspace files are available in the desktop app.';
const flushFailurePrefix = 'Workspace switch stopped because the current note could not be saved: ';
const inkKeyPrefix = 'harrowmere-ink:';
const dailyTemplatePath = 'Templates/Daily.md';
const dailyTemplateText = ['## Focus', '', '## Notes', '', '- [ ] '].join('\n');
const hiddenBoardPaths = new Set(['.harrowmere/board.json', '.vexo-daily/board.json']);

export function defaultNativeWorkspaceData(now: Date = new Date()): WorkspaceData {
  return { ...defaultWorkspaceData(now), workspace: { name: 'Harrowmere Workspace', storageMode: 'native' } };
}

/** A command rejects with a plain text; anything else thrown carries its own message. */
function failureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

function hasNoteText(content: string): boolean {
  return /\S/.test(content);
}

/** The notes with `date` set to `content`, or removed when the text is blank; other entries keep their place. */
function withDailyNote(notes: Record<string, string>, date: string, content: string | null): Record<string, string> {
  const entries = Object.entries(notes).filter(([key]) => key !== date || content !== null);
  const index = entries.findIndex(([key]) => key === date);
  if (content !== null) {
    if (index >= 0) entries[index] = [date, content];
    else entries.push([date, content]);
  }
  return Object.fromEntries(entries);
}

function withStorageMode(data: WorkspaceData, storageMode: 'native'): WorkspaceData {
  return { ...data, workspace: { ...data.workspace, storageMode } };
}

function hasNotesOrTasks(data: WorkspaceData): boolean {
  return Object.keys(data.dailyNotes).length > 0 || data.tasks.length > 0;
}

/**
 * The page's one door to data. Views read `getSnapshot()` (through `useWorkspaceStore`) and call
 * `operations`; every operation reads the internal values when it runs.
 */
export class WorkspaceStoreEngine {
  private state: WorkspaceStoreState;
  private readonly listeners = new Set<() => void>();

  private latestData: WorkspaceData;
  private latestDailyConfig: DailyConfig = defaultDailyConfig;
  private dailyRevisions = new Map<string, string>();
  private readonly fileRevisions = new Map<string, string>();
  private persistenceQueue: Promise<void> = Promise.resolve();
  private readonly flushRegistry = new Map<string, EditorFlusher>();
  private readonly pathRemapRegistry = new Map<string, PathRemapper>();
  private browserAdapter: BrowserWorkspaceStore | null = null;
  private bootstrapPromise: Promise<BootstrapRecord> | null = null;
  private readonly generation = new RequestGeneration();

  // Bumped by every switch that answered a ready Workspace: a queued write runs only in the
  // Workspace it was asked for. Switches run on the persistence queue, so writes queued before
  // one run before it.
  private workspaceEpoch = 0;
  private running = false;
  private unsubscribeChanges: (() => Promise<void>) | null = null;
  private subscribing: Promise<void> | null = null;

  readonly operations: WorkspaceStoreOperations;

  constructor(private readonly env: StoreEnvironment) {
    const now = env.now();
    this.latestData = env.native ? defaultNativeWorkspaceData(now) : defaultWorkspaceData(now);
    this.state = {
      data: this.latestData,
      ready: false,
      warnings: [],
      lastError: null,
      storageHealth: 'migration-required',
      lastBackupAt: null,
      native: env.native,
      files: [],
      directories: [],
      dailyConfig: defaultDailyConfig,
      workspaceStatus: null,
      externalChange: null,
    };
    this.operations = this.buildOperations();
  }

  // ---- rendering -------------------------------------------------------------------------

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  readonly getSnapshot = (): WorkspaceStoreState => this.state;

  private setState(patch: Partial<WorkspaceStoreState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  private commitData(data: WorkspaceData): void {
    this.latestData = data;
    this.setState({ data });
  }

  // ---- start-up --------------------------------------------------------------------------

  /** Runs the start-up; answers the cleanup. Safe to run again after its cleanup. */
  start(): () => void {
    const run = this.generation.begin();
    this.running = true;
    const api = this.env.api;
    const doc = this.env.document;
    let onVisibility: (() => void) | null = null;

    if (this.env.native) {
      this.env.setCloseHandler?.(() => this.flushBeforeClose());
      if (doc) {
        onVisibility = () => {
          if (doc.visibilityState === 'visible') this.refreshWorkspaceFiles().catch(() => undefined);
        };
        doc.addEventListener('visibilitychange', onVisibility);
      }
      void this.startNative(run, api);
    } else {
      void this.startBrowser(run);
    }

    return () => {
      this.generation.invalidate(run);
      this.running = false;
      if (onVisibility && doc) doc.removeEventListener('visibilitychange', onVisibility);
      const unsubscribe = this.unsubscribeChanges;
      this.unsubscribeChanges = null;
      if (unsubscribe) unsubscribe().catch(() => undefined);
      if (this.browserAdapter) {
        this.browserAdapter.close();
        this.browserAdapter = null;
      }
    };
  }

  private async startNative(run: number, api: NativeApi): Promise<void> {
    try {
      this.bootstrapPromise ??= this.bootstrapNativeWorkspace();
      const record = await this.bootstrapPromise;
      if (!this.generation.isCurrent(run)) return;
      this.setState({ workspaceStatus: record.status });
      if (record.status.state === 'ready') {
        this.applyWorkspaceSnapshot(record, record.status);
      } else {
        this.commitData(defaultNativeWorkspaceData(this.env.now()));
        this.setState({ storageHealth: 'error', lastError: record.status.message });
      }
      if (!this.generation.isCurrent(run)) return;
      await this.ensureSubscribed(api);
      if (this.generation.isCurrent(run)) this.setState({ ready: true });
    } catch (error) {
      this.startupFailed(run, error);
    }
  }

  private async bootstrapNativeWorkspace(): Promise<BootstrapRecord> {
    const status = await this.env.api.bootstrap();
    if (status.state !== 'ready') {
      return { status, data: null, files: [], directories: [], dailyRevisions: {}, dailyConfig: defaultDailyConfig };
    }
    return { status, ...(await this.loadReadyWorkspace()) };
  }

  private async loadReadyWorkspace(): Promise<LoadedSnapshot & { snapshotStatus: WorkspaceStatus }> {
    const api = this.env.api;
    const [snapshot, files, directories] = await Promise.all([
      api.loadSnapshot(),
      api.listFiles(),
      api.listDirectories(),
    ]);
    const previous = this.state.workspaceStatus;
    return {
      data: withStorageMode(snapshot.data, 'native'),
      files,
      directories,
      dailyRevisions: snapshot.dailyRevisions,
      dailyConfig: snapshot.dailyConfig,
      // The snapshot carries no edition flags; they do not change while the program runs.
      snapshotStatus: {
        state: 'ready',
        path: snapshot.workspacePath,
        defaultPath: snapshot.defaultPath,
        isDefault: snapshot.isDefault,
        message: null,
        sandboxed: previous?.sandboxed ?? false,
        mobile: previous?.mobile ?? false,
      },
    };
  }

  private async startBrowser(run: number): Promise<void> {
    try {
      const factory = this.env.indexedDB();
      if (!factory) throw new Error('IndexedDB is unavailable in this browser.');
      const opened = await openBrowserWorkspace(this.env.localStorage(), factory, this.env.now());
      if (!this.generation.isCurrent(run)) {
        opened.adapter.close();
        return;
      }
      this.browserAdapter = opened.adapter;
      this.commitData(opened.data);
      this.setState({
        warnings: opened.warnings,
        storageHealth: opened.health,
        lastBackupAt: opened.lastBackupAt,
        ready: true,
      });
    } catch (error) {
      this.startupFailed(run, error);
    }
  }

  private startupFailed(run: number, error: unknown): void {
    if (!this.generation.isCurrent(run)) return;
    if (this.env.native) {
      this.commitData(defaultNativeWorkspaceData(this.env.now()));
    } else {
      let data: WorkspaceData;
      try {
        data = readLocalStorageWorkspace(this.env.localStorage(), this.env.now()).data;
      } catch {
        data = defaultWorkspaceData(this.env.now());
      }
      this.commitData(data);
    }
    const message =
      error instanceof Error
        ? error.message
        : typeof error === 'string'
          ? error
          : 'Workspace storage could not be initialized.';
    this.setState({ lastError: message, storageHealth: 'error', ready: true });
  }

  /** Subscribes to change reports unless already subscribed; a refusal leaves the store without them. */
  private ensureSubscribed(api: NativeApi = this.env.api): Promise<void> {
    if (!this.env.native || !this.running || this.unsubscribeChanges) return Promise.resolve();
    if (this.subscribing) return this.subscribing;
    this.subscribing = api
      .onChange((change) => this.handleWorkspaceFileChange(change))
      .then(
        (unsubscribe) => {
          if (this.running) this.unsubscribeChanges = unsubscribe;
          else unsubscribe().catch(() => undefined);
        },
        () => undefined,
      )
      .finally(() => {
        this.subscribing = null;
      });
    return this.subscribing;
  }

  // ---- snapshots -------------------------------------------------------------------------

  private applyWorkspaceSnapshot(record: LoadedSnapshot, status: WorkspaceStatus): WorkspaceData | null {
    if (record.data === null) return null;
    this.dailyRevisions = new Map(Object.entries(record.dailyRevisions));
    const config = record.dailyConfig ?? defaultDailyConfig;
    const rendered = this.state.dailyConfig;
    const same = rendered.folder === config.folder && rendered.layout === config.layout;
    this.latestDailyConfig = same ? rendered : config;
    this.setState({ dailyConfig: this.latestDailyConfig, files: record.files, directories: record.directories });
    this.commitData(record.data);
    this.setState({
      workspaceStatus: { ...status, state: 'ready', message: null },
      storageHealth: 'ready',
      lastError: null,
    });
    return record.data;
  }

  /** Loads and applies the snapshot at once; only for use inside a step of the queue. */
  private async reloadNow(): Promise<WorkspaceData> {
    const loaded = await this.loadReadyWorkspace();
    return this.applyWorkspaceSnapshot(loaded, loaded.snapshotStatus)!;
  }

  /**
   * Reloads run on the persistence queue, so a write that commits after a reload was asked
   * for is never overwritten by the older snapshot.
   */
  private reloadWorkspaceSnapshot(): Promise<WorkspaceData> {
    return this.runOnQueue(() => this.reloadNow());
  }

  // ---- change routing --------------------------------------------------------------------

  private handleWorkspaceFileChange(event: FileChangeEvent): void {
    const path = event.relativePath.replace(/\\/g, '/');
    const change: FileChangeEvent = path === event.relativePath ? event : { ...event, relativePath: path };
    const date = dailyDateFromPath(path, this.latestDailyConfig);
    if (date !== null) {
      if (change.kind === 'removed') {
        this.setState({ externalChange: change });
      } else {
        this.env.api.readDaily(date).then(
          (note) => this.setState({ externalChange: note.exists ? change : { ...change, kind: 'removed' } }),
          () => this.setState({ externalChange: change }),
        );
      }
      this.refreshWorkspaceFiles().catch(() => undefined);
      return;
    }
    if (hiddenBoardPaths.has(path)) {
      this.reloadWorkspaceSnapshot().catch(() => undefined);
      return;
    }
    if (path.startsWith('.')) return;
    if (/\.(md|markdown|txt)$/i.test(path)) this.setState({ externalChange: change });
    this.refreshWorkspaceFiles().catch(() => undefined);
  }

  // ---- queue -----------------------------------------------------------------------------

  private runOnQueue<T>(step: () => Promise<T>): Promise<T> {
    const result = this.persistenceQueue.then(step);
    this.persistenceQueue = result.then(
      () => undefined,
      () => undefined,
    );
    return result;
  }

  private acceptSavedData(data: WorkspaceData): void {
    this.commitData(data);
    this.setState({ lastError: null, storageHealth: 'ready' });
  }

  private writeFailed(message: string): OperationResult {
    this.setState({ lastError: message, storageHealth: 'error' });
    return { ok: false, error: message };
  }

  private enqueueNativeWrite(
    operation: (latest: WorkspaceData) => Promise<WorkspaceData>,
    afterCommit?: () => Promise<void>,
  ): Promise<OperationResult> {
    this.setState({ storageHealth: 'saving' });
    const epoch = this.workspaceEpoch;
    return this.runOnQueue(async (): Promise<OperationResult> => {
      let data: WorkspaceData;
      try {
        if (epoch !== this.workspaceEpoch) throw new Error(workspaceChangedText);
        data = await operation(this.latestData);
      } catch (error) {
        return this.writeFailed(failureText(error));
      }
      this.acceptSavedData(data);
      if (afterCommit) await afterCommit();
      return { ok: true };
    });
  }

  private enqueueBrowserWrite(
    operation: (adapter: BrowserWorkspaceStore, latest: WorkspaceData) => Promise<WorkspaceData>,
  ): Promise<OperationResult> {
    this.setState({ storageHealth: 'saving' });
    return this.runOnQueue(async (): Promise<OperationResult> => {
      let data: WorkspaceData;
      try {
        if (!this.browserAdapter) throw new Error(browserUnavailableText);
        data = await operation(this.browserAdapter, this.latestData);
      } catch (error) {
        return this.writeFailed(errorMessage(error, 'Browser storage operation failed.'));
      }
      this.acceptSavedData(data);
      this.setState({
        storageHealth: hasNotesOrTasks(data) && !this.state.lastBackupAt ? 'backup-recommended' : 'ready',
      });
      return { ok: true };
    });
  }

  private async flushAllEditors(): Promise<void> {
    for (const flusher of [...this.flushRegistry.values()]) {
      let result: OperationResult;
      try {
        result = await flusher();
      } catch (error) {
        result = { ok: false, error: failureText(error) };
      }
      if (!result.ok) throw new Error(flushFailurePrefix + result.error);
    }
    await this.persistenceQueue;
  }

  /** Quitting saves first: open editors, then every write already queued. */
  private async flushBeforeClose(): Promise<void> {
    try {
      await this.flushAllEditors();
    } catch {
      await this.persistenceQueue;
    }
  }

  // ---- lists -----------------------------------------------------------------------------

  private async refreshWorkspaceFiles(): Promise<void> {
    if (!this.env.native) return;
    const [files, directories] = await Promise.all([this.env.api.listFiles(), this.env.api.listDirectories()]);
    this.setState({ files, directories });
  }

  /**
   * The refresh that follows a write that already took effect. Its failure must not make the
   * write look failed (the caller would retry or drop a saved change), so it is reported on
   * its own.
   */
  private async refreshAfterWrite(): Promise<void> {
    try {
      await this.refreshWorkspaceFiles();
    } catch (error) {
      this.setState({
        lastError: `The change was saved, but the list of Workspace files could not be refreshed: ${failureText(error)}`,
      });
    }
  }

  // ---- Workspace switches ----------------------------------------------------------------

  private switchWorkspace(send: () => Promise<WorkspaceStatus>): Promise<WorkspaceStatus> {
    return this.runOnQueue(async () => {
      const status = await send();
      this.setState({ workspaceStatus: status });
      if (status.state === 'ready') {
        // Writes asked for while the command was out were meant for the Workspace then on screen;
        // they run after this step and must find themselves outdated. Any other answer switched
        // nothing, and those writes still belong where they go.
        this.workspaceEpoch += 1;
        try {
          await this.reloadNow();
        } catch (error) {
          // The native side now serves the new Workspace while the page still holds the old
          // one's data; showing that would let the next write carry it into the new Workspace.
          this.commitData(defaultNativeWorkspaceData(this.env.now()));
          this.setState({ workspaceStatus: null, storageHealth: 'error', lastError: failureText(error) });
          throw error;
        }
        await this.ensureSubscribed();
      }
      return status;
    });
  }

  // ---- operations ------------------------------------------------------------------------

  private buildOperations(): WorkspaceStoreOperations {
    const env = this.env;
    const api = env.api;
    const desktopOnly = () => Promise.reject(new Error('This action is available in the desktop app.'));

    const store: WorkspaceStoreOperations = {
      setDailyConfig: async (folder, layout) => {
        if (!env.native) return desktopOnly();
        await this.flushAllEditors();
        await api.saveDailySettings(folder, layout);
        await this.reloadWorkspaceSnapshot();
      },
      clearError: () => this.setState({ lastError: null }),
      clearExternalChange: () => this.setState({ externalChange: null }),
      registerFlush: (name, flusher) => {
        if (flusher) this.flushRegistry.set(name, flusher);
        else this.flushRegistry.delete(name);
      },
      registerPathRemap: (name, remapper) => {
        if (remapper) this.pathRemapRegistry.set(name, remapper);
        else this.pathRemapRegistry.delete(name);
      },
      createFolder: async (path) => {
        const created = await api.createFolder(path);
        await this.refreshAfterWrite();
        return created;
      },
      moveFolder: async (from, to) => {
        await this.flushAllEditors();
        const moved = await api.moveFolder(from, to);
        remapPathKeys(this.fileRevisions, from, moved);
        for (const remap of [...this.pathRemapRegistry.values()]) remap(from, moved);
        const config = this.state.dailyConfig;
        const dailyFolder = remapPathPrefix(config.folder, from, moved);
        if (dailyFolder !== null && config.folder !== '') {
          await api.saveDailySettings(dailyFolder, config.layout);
          await this.reloadWorkspaceSnapshot();
        } else {
          await this.refreshAfterWrite();
        }
        return moved;
      },
      refreshWorkspaceFiles: () => this.refreshWorkspaceFiles(),

      saveNote: (date, content, force = false) => {
        if (!env.native) {
          return this.enqueueBrowserWrite(async (adapter, latest) => {
            const data = stampUpdatedAt(
              { ...latest, dailyNotes: withDailyNote(latest.dailyNotes, date, hasNoteText(content) ? content : null) },
              env.now(),
            );
            await adapter.saveNote(date, content, data.updatedAt);
            return data;
          });
        }
        return this.enqueueNativeWrite(
          async (latest) => {
            const result = await api.saveDaily(date, content, this.dailyRevisions.get(date) ?? null, force);
            if (result.revision) this.dailyRevisions.set(date, result.revision);
            else this.dailyRevisions.delete(date);
            return stampUpdatedAt(
              { ...latest, dailyNotes: withDailyNote(latest.dailyNotes, date, hasNoteText(content) ? content : null) },
              env.now(),
            );
          },
          () => this.refreshAfterWrite(),
        );
      },
      reloadDaily: async (date) => {
        if (!env.native) {
          const content = Object.prototype.hasOwnProperty.call(this.latestData.dailyNotes, date)
            ? this.latestData.dailyNotes[date]
            : '';
          const note: DailyNote = {
            date,
            relativePath: dailyNotePath(date, this.latestDailyConfig),
            content,
            exists: content !== '',
            revision: null,
            encoding: 'utf-8',
            writableAsUtf8: true,
            modifiedAtMs: null,
          };
          return note;
        }
        const note = await api.readDaily(date);
        if (note.revision) this.dailyRevisions.set(date, note.revision);
        else this.dailyRevisions.delete(date);
        const latest = this.latestData;
        this.commitData({ ...latest, dailyNotes: withDailyNote(latest.dailyNotes, date, note.exists ? note.content : null) });
        this.setState({ externalChange: null });
        return note;
      },
      saveNoteCopy: async (date, content): Promise<CopyResult> => {
        if (!env.native) return { ok: false, error: 'Save as a copy is available in the desktop app.' };
        try {
          const result = await api.saveDailyCopy(date, content);
          this.setState({ externalChange: null });
          return { ok: true, path: result.relativePath };
        } catch (error) {
          return { ok: false, error: failureText(error) };
        }
      },
      readFile: async (path): Promise<NoteFile> => {
        if (!env.native) throw new Error(desktopFilesText);
        const file = await api.readFile(path);
        this.fileRevisions.set(path, file.revision);
        return file;
      },
      inspectFile: async (path) => {
        if (!env.native) throw new Error(desktopFilesText);
        return api.readFile(path);
      },
      saveFile: async (path, content, force = false): Promise<OperationResult> => {
        if (!env.native) return { ok: false, error: desktopFilesText };
        try {
          const result = await api.saveFile(path, content, this.fileRevisions.get(path) ?? null, force);
          if (result.revision) this.fileRevisions.set(path, result.revision);
        } catch (error) {
          return { ok: false, error: failureText(error) };
        }
        await this.refreshAfterWrite();
        return { ok: true };
      },
      createFile: async (folder, name, content = '') => {
        if (!env.native) throw new Error(desktopFilesText);
        const trimmed = name.trim();
        const fileName = /\.(md|markdown|txt)$/i.test(trimmed) ? trimmed : `${trimmed}.md`;
        const path = `${folder}/${fileName}`;
        const result = await api.saveFile(path, content, null, false);
        // The revision of what this save wrote; a later read could already see someone else's edit.
        if (result.revision) this.fileRevisions.set(path, result.revision);
        await this.refreshAfterWrite();
        return path;
      },
      renameFile: async (from, to) => {
        const renamed = await api.renameFile(from, to);
        this.fileRevisions.delete(from);
        const file = await api.readFile(renamed);
        this.fileRevisions.set(renamed, file.revision);
        await this.refreshAfterWrite();
        return renamed;
      },
      saveFileCopy: async (path, content) => {
        const copy = await api.saveFileCopy(path, content);
        await this.refreshAfterWrite();
        return copy;
      },
      deleteFile: async (path) => {
        const recovery = await api.deleteFile(path);
        this.fileRevisions.delete(path);
        await this.refreshAfterWrite();
        return recovery;
      },
      readInk: async (path) => {
        if (env.native) return api.readInk(path);
        try {
          return env.localStorage().getItem(inkKeyPrefix + path);
        } catch {
          return null;
        }
      },
      saveInk: async (path, content) => {
        if (env.native) return api.saveInk(path, content);
        const storage = env.localStorage();
        if (content === null) storage.removeItem(inkKeyPrefix + path);
        else storage.setItem(inkKeyPrefix + path, content);
      },
      getDailyTemplate: async () => {
        const exists = this.state.files.some((file) => file.relativePath.toLowerCase() === dailyTemplatePath.toLowerCase());
        if (!exists) await store.createFile('Templates', 'Daily.md', dailyTemplateText);
        return (await store.readFile(dailyTemplatePath)).content;
      },

      restoreData: (data) => {
        if (!env.native) {
          return this.enqueueBrowserWrite(async (adapter) => {
            const now = env.now();
            const next = stampUpdatedAt(data, now);
            await adapter.replaceAll(next, now);
            return next;
          });
        }
        return this.enqueueNativeWrite(async () => {
          await api.replaceSnapshot(withStorageMode(data, 'native'));
          return this.reloadNow();
        });
      },
      setTheme: (theme: Theme) => {
        const next = (latest: WorkspaceData) =>
          stampUpdatedAt({ ...latest, settings: { ...latest.settings, theme } }, env.now());
        if (!env.native) {
          return this.enqueueBrowserWrite(async (adapter, latest) => {
            const data = next(latest);
            await adapter.saveSettings(data.settings, data.updatedAt);
            return data;
          });
        }
        return this.enqueueNativeWrite(async (latest) => {
          await api.saveSettings(latest.workspace.name, theme);
          return next(latest);
        });
      },
      setWorkspaceName: (name) => {
        const finalName = name.trim() || 'Harrowmere Workspace';
        const next = (latest: WorkspaceData) =>
          stampUpdatedAt({ ...latest, workspace: { ...latest.workspace, name: finalName } }, env.now());
        if (!env.native) {
          return this.enqueueBrowserWrite(async (adapter, latest) => {
            const data = next(latest);
            await adapter.saveWorkspaceSettings(data.workspace, data.updatedAt);
            return data;
          });
        }
        return this.enqueueNativeWrite(async (latest) => {
          await api.saveSettings(finalName, latest.settings.theme);
          return next(latest);
        });
      },
      markBackupCreated: async () => {
        if (env.native) {
          this.setState({ lastBackupAt: env.now().toISOString() });
          return { ok: true };
        }
        return this.enqueueBrowserWrite(async (adapter, latest) => {
          const now = env.now();
          await adapter.markBackupCreated(now);
          this.setState({ lastBackupAt: now.toISOString() });
          return latest;
        });
      },
      requestPersistentStorage: async (): Promise<PersistenceRequestResult> => {
        if (env.native) return { ok: true, message: 'Native Workspace files do not use browser persistence.' };
        const storage = env.navigator?.storage;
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
      },

      chooseWorkspace: async () => {
        const path = await api.chooseFolder();
        if (path === null || path === undefined) return null;
        return api.inspect(path);
      },
      activateWorkspace: async (path, allowNonEmpty) => {
        await this.flushAllEditors();
        return this.switchWorkspace(() => api.activate(path, allowNonEmpty));
      },
      returnToDefaultWorkspace: async (allowNonEmpty) => {
        await this.flushAllEditors();
        return this.switchWorkspace(() => api.returnToDefault(allowNonEmpty));
      },
      inspectWorkspace: (path) => api.inspect(path),
      openWorkspaceFolder: () => api.openFolder(),
      previewMigration: (data) => api.previewMigration(data),
      migrateData: async (data, choice: MigrationChoice) => {
        const result = await api.migrate(data, choice);
        await this.reloadWorkspaceSnapshot();
        return result;
      },
      importExistingBrowserData: async () => {
        const factory = env.indexedDB();
        if (!factory) throw new Error('IndexedDB is unavailable in this browser.');
        const source = await readExistingBrowserData(env.localStorage(), factory);
        if (source === null) {
          throw new Error(
            'No valid browser Workspace data was found in this desktop WebView. Import a downloaded JSON backup instead.',
          );
        }
        return { source, preview: await api.previewMigration(source) };
      },
      collectBackupFiles: async () => {
        if (!env.native) return {};
        const config = this.latestDailyConfig;
        const paths = this.state.files
          .map((file) => file.relativePath)
          .filter((path) => dailyDateFromPath(path, config) === null);
        const files = await Promise.all(paths.map((path) => api.readFile(path)));
        return Object.fromEntries(paths.map((path, index) => [path, files[index].content]));
      },
      previewBackupFiles: (files) => api.previewFileImport(files),
      importBackupFiles: async (files, choice, replace = false) => {
        const result = await api.importFileBundle(files, choice, replace);
        await this.refreshAfterWrite();
        return result;
      },

      updateBoardTasks: (change: TaskListChange) => {
        const next = (latest: WorkspaceData) => stampUpdatedAt({ ...latest, tasks: change(latest.tasks) }, env.now());
        if (!env.native) {
          return this.enqueueBrowserWrite(async (adapter, latest) => {
            const data = next(latest);
            await adapter.saveTasks(data.tasks, data.updatedAt);
            return data;
          });
        }
        return this.enqueueNativeWrite(async (latest) => {
          const data = next(latest);
          await api.saveBoard(data.tasks);
          return data;
        });
      },
      flushAllEditors: () => this.flushAllEditors(),
    };
    return store;
  }
}

