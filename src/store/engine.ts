import { errorText } from '../records/refusal';
import type { FileChangeBatch, FileChangeEvent, WorkspaceData, WorkspaceStatus } from '../records/types';
import { defaultDailyConfig } from '../paths/workspace-paths';
import { createBackend } from './backend';
import { ChangeRouter } from './change-routing';
import { CloseGuard } from './close-guard';
import { writeData } from './data-writes';
import { DirectWriteHolds } from './direct-write-holds';
import {
  failedWith,
  type Backend,
  type DataStep,
  type DirectWriteHold,
  type LoadedSnapshot,
  type StoreCore,
  type StoreEnvironment,
} from './engine-interface';
import { ListRefresher } from './list-refresh';
import { UnsavedKeepers } from './unsaved-keepers';
import { buildOperations } from './operations';
import { reloadBoardTasks } from './operations/board';
import { applySnapshot, DailyReads, reloadForBoardChange, reloadNow } from './snapshots';
import type { CloseMode, OpenPaths, OperationResult, UnsavedCheck, WorkspaceStoreOperations, WorkspaceStoreState } from './types';
import { switchWorkspace } from './workspace-switch';
import { WriteQueue } from './write-queue';

export type { StoreEnvironment } from './engine-interface';

class RequestGeneration {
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

const flushFailurePrefix = 'Workspace switch stopped because the current note could not be saved: ';

/**
 * The page's one door to data. Views read `getSnapshot()` (through `useWorkspaceStore`) and call
 * `operations`; every operation reads the internal values when it runs. The engine holds the
 * rendered state and composes the parts that do the work: the queue, the writes, the holds,
 * the change routing, the snapshots, the close and the switch.
 */
export class WorkspaceStoreEngine implements StoreCore {
  state: WorkspaceStoreState;
  private readonly listeners = new Set<() => void>();

  dailyRevisions = new Map<string, string>();
  private readonly dailyReads = new DailyReads();
  readonly fileRevisions = new Map<string, string>();
  boardRevision: string | null = null;
  readonly flushers: StoreCore['flushers'] = new Map();
  readonly pathRemappers: StoreCore['pathRemappers'] = new Map();
  readonly unsavedChecks = new Map<string, UnsavedCheck>();
  readonly openPathLists = new Map<string, OpenPaths>();
  private startupWarningList: string[] = [];
  // What the watcher last said of itself: null while it sees everything.
  private watchWarning: string | null = null;
  readonly keepers = new UnsavedKeepers({
    keep: (key, name, content) => this.backend.keepUnsavedText(key, name, content),
    drop: (key) => this.backend.dropUnsavedText(key),
  });
  private readonly queue = new WriteQueue();
  private readonly generation = new RequestGeneration();
  private readonly listRefresher = new ListRefresher(() => this.backend.refreshWorkspaceFiles());
  private readonly holds = new DirectWriteHolds(this);
  private readonly closeGuard = new CloseGuard(this, () => this.queue.settled());
  private readonly changes = new ChangeRouter(this, {
    watchState: (message) => {
      this.watchWarning = message;
      this.showWarnings();
    },
    // A reload that fails leaves the Board as shown; the next change or save reads it again.
    reloadBoard: () => void reloadBoardTasks(this).catch(() => undefined),
    boardChanged: () => void reloadForBoardChange(this).catch(() => undefined),
    listsChanged: () => this.listRefresher.changed(),
  });

  // Bumped by every switch that answered a ready Workspace: a queued write runs only in the
  // Workspace it was asked for. Switches run on the persistence queue, so writes queued before
  // one run before it.
  workspaceEpoch = 0;
  private running = false;
  private unsubscribeChanges: (() => Promise<void>) | null = null;
  private subscribing: Promise<void> | null = null;

  readonly backend: Backend;
  readonly operations: WorkspaceStoreOperations;

  constructor(readonly env: StoreEnvironment) {
    this.backend = createBackend(this);
    this.state = {
      data: this.backend.defaultData(env.now()),
      ready: false,
      warnings: [],
      lastError: null,
      storageHealth: 'migration-required',
      lastBackupAt: null,
      native: this.backend.native,
      files: [],
      directories: [],
      dailyConfig: defaultDailyConfig,
      workspaceStatus: null,
      externalChange: null,
      switching: false,
      unsavedAtClose: null,
      unkeptAtEnd: null,
    };
    this.operations = buildOperations(this);
  }

  // ---- rendering -------------------------------------------------------------------------

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  readonly getSnapshot = (): WorkspaceStoreState => this.state;

  setState(patch: Partial<Omit<WorkspaceStoreState, 'data'>>): void {
    this.update(patch);
  }

  commitData(data: WorkspaceData, patch: Partial<Omit<WorkspaceStoreState, 'data'>> = {}): void {
    this.update({ ...patch, data });
  }

  private update(patch: Partial<WorkspaceStoreState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  // ---- start-up --------------------------------------------------------------------------

  /** Runs the start-up; answers the cleanup. Safe to run again after its cleanup. */
  start(): () => void {
    const run = this.generation.begin();
    this.running = true;
    const stopBackend = this.backend.start(run);
    return () => {
      this.generation.invalidate(run);
      this.running = false;
      stopBackend();
      this.listRefresher.dispose();
      const unsubscribe = this.unsubscribeChanges;
      this.unsubscribeChanges = null;
      if (unsubscribe) unsubscribe().catch(() => undefined);
    };
  }

  isCurrent(run: number): boolean {
    return this.generation.isCurrent(run);
  }

  startupFailed(run: number, error: unknown): void {
    if (!this.generation.isCurrent(run)) return;
    const message = errorText(error, 'Workspace storage could not be initialized.');
    this.commitData(this.backend.fallbackData(), { lastError: message, storageHealth: 'error', ready: true });
  }

  /** Subscribes to change reports unless already subscribed; a refusal leaves the store without them. */
  ensureSubscribed(): Promise<void> {
    if (!this.running || this.unsubscribeChanges) return Promise.resolve();
    if (this.subscribing) return this.subscribing;
    this.subscribing = this.backend
      .watchChanges((batch: FileChangeBatch) => this.changes.handleBatch(batch))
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

  setStartupWarnings(warnings: string[]): void {
    this.startupWarningList = warnings;
    this.showWarnings();
  }

  private showWarnings(): void {
    this.setState({ warnings: this.watchWarning === null ? this.startupWarningList : [...this.startupWarningList, this.watchWarning] });
  }

  // ---- snapshots -------------------------------------------------------------------------

  applyWorkspaceSnapshot(record: LoadedSnapshot, status: WorkspaceStatus): WorkspaceData | null {
    return applySnapshot(this, record, status);
  }

  reloadNow(): Promise<WorkspaceData> {
    return reloadNow(this);
  }

  /**
   * Reloads run on the persistence queue, so a write that commits after a reload was asked
   * for is never overwritten by the older snapshot.
   */
  reloadWorkspaceSnapshot(): Promise<WorkspaceData> {
    return this.runOnQueue(() => this.reloadNow());
  }

  noteDailyRead(date: string): void {
    this.dailyReads.note(date);
  }

  dailySaveBasis(date: string): () => string | null {
    return this.dailyReads.saveBasis(date, () => this.dailyRevisions);
  }

  // ---- outside changes -------------------------------------------------------------------

  queueExternalChange(change: FileChangeEvent): void {
    this.changes.queue(change);
  }

  clearExternalChange(change?: FileChangeEvent): void {
    this.changes.clear(change);
  }

  dropExternalChanges(unwanted: (change: FileChangeEvent) => boolean): void {
    this.changes.drop(unwanted);
  }

  // ---- queue and writes ------------------------------------------------------------------

  runAfterFlush<T>(kind: 'switch' | 'move', operation: (hold: DirectWriteHold) => Promise<T>): Promise<T> {
    return this.holds.runAfterFlush(kind, operation);
  }

  directWrite<T>(path: string, write: (path: string) => Promise<T>): Promise<T> {
    return this.holds.directWrite(path, write);
  }

  runOnQueue<T>(step: () => Promise<T>): Promise<T> {
    return this.queue.run(step);
  }

  write(step: DataStep, afterCommit?: () => Promise<void>): Promise<OperationResult> {
    return writeData(this, step, afterCommit);
  }

  async flushAllEditors(purpose?: 'switch' | 'move'): Promise<void> {
    for (const flusher of [...this.flushers.values()]) {
      let result: OperationResult;
      try {
        result = await flusher(purpose === 'switch' ? 'switch' : undefined);
      } catch (error) {
        result = failedWith(error);
      }
      if (!result.ok) throw new Error(flushFailurePrefix + result.error);
    }
    await this.queue.settled();
  }

  // ---- close -----------------------------------------------------------------------------

  flushBeforeClose(mode: CloseMode): Promise<boolean> {
    return this.closeGuard.flushBeforeClose(mode);
  }

  closeAnyway(): void {
    this.closeGuard.closeAnyway();
  }

  // ---- lists -----------------------------------------------------------------------------

  refreshWorkspaceFiles(): Promise<void> {
    return this.listRefresher.refresh();
  }

  /**
   * The refresh that follows a write that already took effect. Its failure must not make the
   * write look failed (the caller would retry or drop a saved change), so it is reported on
   * its own.
   */
  async refreshAfterWrite(): Promise<void> {
    try {
      await this.refreshWorkspaceFiles();
    } catch (error) {
      this.setState({
        lastError: `The change was saved, but the list of Workspace files could not be refreshed: ${errorText(error)}`,
      });
    }
  }

  // ---- Workspace switches ----------------------------------------------------------------

  switchWorkspace(send: () => Promise<WorkspaceStatus>): Promise<WorkspaceStatus> {
    return switchWorkspace(this, send);
  }

  /** Called by a switch that answered a ready Workspace. */
  leaveWorkspace(): void {
    this.changes.forgetAll();
    this.workspaceEpoch += 1;
  }

  forgetWatchWarning(): void {
    this.watchWarning = null;
  }
}
