import { errorText } from '../records/refusal';
import type { FileChangeBatch, FileChangeEvent, WorkspaceData, WorkspaceStatus } from '../records/types';
import { dailyDateFromPath, defaultDailyConfig, pathKey, remapPathPrefix } from '../paths/workspace-paths';
import { createBackend } from './backend';
import {
  DeclinedWrite,
  failedWith,
  startupWarnings,
  workspaceChangedText,
  type Backend,
  type DataStep,
  type DirectWriteHold,
  type LoadedSnapshot,
  type StoreCore,
  type StoreEnvironment,
} from './core';
import { ListRefresher } from './list-refresh';
import { UnsavedKeepers, type HeldText } from './unsaved-keepers';
import { buildOperations } from './operations';
import { reloadBoardTasks } from './operations/board';
import type {
  CloseMode,
  OpenPaths,
  OperationResult,
  UnsavedCheck,
  UnsavedText,
  WorkspaceStoreOperations,
  WorkspaceStoreState,
} from './types';

export type { StoreEnvironment } from './core';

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
/** How long a close waits for the saves it starts. */
const closeSaveWaitMs = 5000;
const hiddenBoardPaths = new Set(['.harrowmere/board.json', '.vexo-daily/board.json']);
const notePath = /\.(md|markdown|txt)$/i;

/** Whether `path` lies below `folder` ("" is the whole Workspace), compared as the page compares paths. */
function liesBelow(path: string, folder: string): boolean {
  return folder === '' || pathKey(path).startsWith(`${pathKey(folder)}/`);
}

/** What the user is told after a switch that left texts the old Workspace could not take in recovery copies. */
function keptBehindText(held: HeldText[], workspace: string | null): string | null {
  if (held.length === 0) return null;
  const places = held.map(({ name, kept }) => {
    const where = kept.inWorkspace && workspace !== null ? `${workspace.replace(/\/+$/, '')}/${kept.path}` : kept.path;
    return `${name ?? 'Untitled draft'} in ${where}`;
  });
  return `Some text could not be saved in the Workspace left behind; it is kept in recovery copies: ${places.join('; ')}.`;
}

/**
 * The page's one door to data. Views read `getSnapshot()` (through `useWorkspaceStore`) and call
 * `operations`; every operation reads the internal values when it runs.
 */
export class WorkspaceStoreEngine implements StoreCore {
  state: WorkspaceStoreState;
  private readonly listeners = new Set<() => void>();

  dailyRevisions = new Map<string, string>();
  // Per Daily date, how often a read from disk (not our own save) replaced its revision.
  private readonly dailyReads = new Map<string, number>();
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
  // The user chose to close with unsaved text: the close that follows is not asked about again.
  private closeConfirmed = false;
  private persistenceQueue: Promise<void> = Promise.resolve();
  private readonly generation = new RequestGeneration();
  private readonly listRefresher = new ListRefresher(() => this.backend.refreshWorkspaceFiles());

  // Bumped by every switch that answered a ready Workspace: a queued write runs only in the
  // Workspace it was asked for. Switches run on the persistence queue, so writes queued before
  // one run before it.
  workspaceEpoch = 0;
  private running = false;
  private unsubscribeChanges: (() => Promise<void>) | null = null;
  // One slot would let a newer report of another note overwrite one not yet handled, and a
  // missed removal lets the next autosave bring the file back.
  private readonly pendingChanges = new Map<string, FileChangeEvent>();
  private hold: DirectWriteHold | null = null;
  // While a batch is routed, the view is shown its next change once, at the end.
  private holdChanges = false;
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
      .watchChanges((batch) => this.handleChangeBatch(batch))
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

  applyWorkspaceSnapshot(record: LoadedSnapshot, status: WorkspaceStatus): WorkspaceData | null {
    if (record.data === null) return null;
    const revisions = new Map(Object.entries(record.dailyRevisions));
    for (const date of new Set([...this.dailyRevisions.keys(), ...revisions.keys()])) {
      if (this.dailyRevisions.get(date) !== revisions.get(date)) this.noteDailyRead(date);
    }
    this.dailyRevisions = revisions;
    this.boardRevision = record.boardRevision;
    const config = record.dailyConfig ?? defaultDailyConfig;
    const rendered = this.state.dailyConfig;
    const same = rendered.folder === config.folder && rendered.layout === config.layout;
    // One change for the views: a Workspace's status never shows beside another one's lists,
    // or the sidebar rebuilt for it would prune that Workspace's folders against them.
    this.commitData(record.data, {
      dailyConfig: same ? rendered : config,
      files: record.files,
      directories: record.directories,
      workspaceStatus: { ...status, state: 'ready', message: null },
      storageHealth: 'ready',
      lastError: null,
    });
    return record.data;
  }

  async reloadNow(): Promise<WorkspaceData> {
    const loaded = await this.backend.loadWorkspace();
    return this.applyWorkspaceSnapshot(loaded, loaded.snapshotStatus)!;
  }

  /**
   * Reloads run on the persistence queue, so a write that commits after a reload was asked
   * for is never overwritten by the older snapshot.
   */
  reloadWorkspaceSnapshot(): Promise<WorkspaceData> {
    return this.runOnQueue(() => this.reloadNow());
  }

  /**
   * A reload for a change of board.json. It says nothing new of the Daily notes: a Daily note
   * changed outside has its own report, and until its tab has read it, a save of the text typed
   * on the old one must go out with the revision that text was based on and meet the change as
   * a conflict. So the revisions the page holds are kept; only dates it knows nothing of are taken.
   */
  private reloadForBoardChange(): Promise<WorkspaceData> {
    return this.runOnQueue(async () => {
      const loaded = await this.backend.loadWorkspace();
      const dailyRevisions = { ...loaded.dailyRevisions, ...Object.fromEntries(this.dailyRevisions) };
      return this.applyWorkspaceSnapshot({ ...loaded, dailyRevisions }, loaded.snapshotStatus)!;
    });
  }

  noteDailyRead(date: string): void {
    this.dailyReads.set(date, (this.dailyReads.get(date) ?? 0) + 1);
  }

  /**
   * Taken when a Daily save is asked for; answers the revision to send when it runs. Saves of a
   * date chain (each sends what the one before brought back), but a revision read from disk in
   * between belongs to a text the saved one was not typed on: then the revision known at the
   * ask goes out, so an outside change read meanwhile is refused as a conflict, not overwritten.
   */
  dailySaveBasis(date: string): () => string | null {
    const revision = this.dailyRevisions.get(date) ?? null;
    const reads = this.dailyReads.get(date) ?? 0;
    return () => ((this.dailyReads.get(date) ?? 0) === reads ? (this.dailyRevisions.get(date) ?? null) : revision);
  }

  // ---- change routing --------------------------------------------------------------------

  setStartupWarnings(warnings: string[]): void {
    this.startupWarningList = warnings;
    this.showWarnings();
  }

  private showWarnings(): void {
    this.setState({ warnings: this.watchWarning === null ? this.startupWarningList : [...this.startupWarningList, this.watchWarning] });
  }

  /**
   * One batch of outside changes: its work is bounded by the notes that are open, never by the
   * number of files that changed. Each path stands for itself and all below it, so an open note
   * at it is handled as changed, and an open note below it (its folder renamed, moved, removed,
   * or too busy to name file by file) is read again. The lists are refreshed once.
   */
  private handleChangeBatch(batch: FileChangeBatch): void {
    if (batch.watch) {
      this.watchWarning = batch.watch.message;
      this.showWarnings();
    }
    const open = [...this.openPathLists.values()].flatMap((list) => list());
    let refresh = false;
    let board = false;
    let everything = false;
    this.holdChanges = true;
    try {
      for (const event of batch.changes) {
        const path = event.relativePath.replace(/\\/g, '/');
        const change: FileChangeEvent = path === event.relativePath ? event : { ...event, relativePath: path };
        if (hiddenBoardPaths.has(path)) {
          board = true;
          continue;
        }
        if (path.startsWith('.')) continue;
        refresh = true;
        // The watcher lost track (its queue overflowed), or the Workspace folder was replaced:
        // any file may have changed unseen. The Board is taken anew; the Notes view keeps its
        // revisions and reads its open notes again, so nothing changed unseen is overwritten.
        if (path === '') everything = true;
        for (const openPath of open) {
          if (pathKey(openPath) === pathKey(path)) this.routeOpenNote(change);
          else if (liesBelow(openPath, path)) this.recheckOpenNote(openPath);
        }
      }
    } finally {
      this.holdChanges = false;
    }
    this.showNextChange();
    if (everything) reloadBoardTasks(this).catch(() => undefined);
    else if (board) this.reloadForBoardChange().catch(() => undefined);
    if (refresh) this.listRefresher.changed();
  }

  /** A change reported at the path of an open note. */
  private routeOpenNote(change: FileChangeEvent): void {
    const date = dailyDateFromPath(change.relativePath, this.state.dailyConfig);
    if (date === null) {
      if (notePath.test(change.relativePath)) this.queueExternalChange(change);
      return;
    }
    if (change.kind === 'removed') {
      this.queueExternalChange(change);
      return;
    }
    this.backend.dailyNoteExists(date).then(
      (exists) => this.queueExternalChange(exists ? change : { ...change, kind: 'removed' }),
      () => this.queueExternalChange(change),
    );
  }

  /**
   * An open note whose folder changed: whether and how it changed is found by reading it. A
   * Daily note the page never saw on disk is news only once it is there.
   */
  private recheckOpenNote(openPath: string): void {
    const date = dailyDateFromPath(openPath, this.state.dailyConfig);
    if (date === null) {
      this.queueExternalChange({ kind: 'modified', relativePath: openPath });
      return;
    }
    const known = this.dailyRevisions.has(date);
    this.backend.dailyNoteExists(date).then(
      (exists) => {
        if (exists) this.queueExternalChange({ kind: known ? 'modified' : 'created', relativePath: openPath });
        else if (known) this.queueExternalChange({ kind: 'removed', relativePath: openPath });
      },
      () => this.queueExternalChange({ kind: 'modified', relativePath: openPath }),
    );
  }

  queueExternalChange(change: FileChangeEvent): void {
    // Keeps the path's place in line, so a note changed again is not pushed behind others.
    this.pendingChanges.set(pathKey(change.relativePath), change);
    if (!this.holdChanges) this.showNextChange();
  }

  clearExternalChange(change?: FileChangeEvent): void {
    const handled = change ?? this.state.externalChange;
    if (handled) {
      const key = pathKey(handled.relativePath);
      if (this.pendingChanges.get(key) === handled) this.pendingChanges.delete(key);
    }
    this.showNextChange();
  }

  dropExternalChanges(unwanted: (change: FileChangeEvent) => boolean): void {
    for (const [key, change] of [...this.pendingChanges]) if (unwanted(change)) this.pendingChanges.delete(key);
    this.showNextChange();
  }

  private showNextChange(): void {
    const next = this.pendingChanges.values().next();
    const shown = next.done ? null : next.value;
    if (shown !== this.state.externalChange) this.setState({ externalChange: shown });
  }

  // ---- holds -----------------------------------------------------------------------------

  async runAfterFlush<T>(kind: 'switch' | 'move', operation: (hold: DirectWriteHold) => Promise<T>): Promise<T> {
    let release!: () => void;
    const hold: DirectWriteHold = { kind, from: null, to: null, done: new Promise<void>((resolve) => (release = resolve)) };
    if (kind === 'switch') this.setState({ switching: true });
    try {
      await this.flushAllEditors(kind);
      // From here on a write that starts belongs to no editor that was flushed; what the editors
      // held is on disk.
      this.hold = hold;
      return await operation(hold);
    } finally {
      if (this.hold === hold) this.hold = null;
      release();
      if (kind === 'switch') this.setState({ switching: false });
    }
  }

  async directWrite<T>(path: string, write: (path: string) => Promise<T>): Promise<T> {
    const epoch = this.workspaceEpoch;
    let target = path;
    while (this.hold) {
      const hold = this.hold;
      if (hold.kind === 'switch') throw new Error(workspaceChangedText);
      await hold.done;
      if (hold.from !== null && hold.to !== null) target = remapPathPrefix(target, hold.from, hold.to) ?? target;
    }
    if (epoch !== this.workspaceEpoch) throw new Error(workspaceChangedText);
    return write(target);
  }

  // ---- queue -----------------------------------------------------------------------------

  runOnQueue<T>(step: () => Promise<T>): Promise<T> {
    const result = this.persistenceQueue.then(step);
    this.persistenceQueue = result.then(
      () => undefined,
      () => undefined,
    );
    return result;
  }

  write(step: DataStep, afterCommit?: () => Promise<void>): Promise<OperationResult> {
    const backend = this.backend;
    this.setState({ storageHealth: 'saving' });
    // A queued write runs only in the Workspace it was asked for.
    const epoch = this.workspaceEpoch;
    return this.runOnQueue(async (): Promise<OperationResult> => {
      let data: WorkspaceData;
      try {
        if (epoch !== this.workspaceEpoch) throw new Error(workspaceChangedText);
        backend.checkWritable();
        data = await step(this.state.data);
      } catch (error) {
        if (error instanceof DeclinedWrite) {
          this.setState({ storageHealth: this.state.lastError === null ? backend.healthAfterWrite(this.state.data) : 'error' });
          return failedWith(error);
        }
        const message = backend.writeFailureText(error);
        this.setState({ lastError: message, storageHealth: 'error' });
        return failedWith(error, message);
      }
      this.commitData(data, { lastError: null, storageHealth: backend.healthAfterWrite(data) });
      if (afterCommit) await afterCommit();
      return { ok: true };
    });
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
    await this.persistenceQueue;
  }

  /** Quitting saves first: open editors, then every write already queued. */
  async flushBeforeClose(mode: CloseMode): Promise<boolean> {
    if (mode === 'ask' && this.closeConfirmed) return true;
    // Text that no save can take is kept already, from the moment it could not be saved; a
    // text changed since is kept at once, so the wait for the saves cannot cost it.
    if (mode === 'end') await this.keepInRecovery(this.unsavedTexts().filter((text) => text.blocked));
    let timer: ReturnType<typeof setTimeout> | undefined;
    const limit = new Promise<void>((resolve) => (timer = setTimeout(resolve, closeSaveWaitMs)));
    await Promise.race([this.saveForClose(), limit]);
    clearTimeout(timer);
    const unsaved = this.unsavedTexts();
    if (unsaved.length === 0) return true;
    if (mode === 'end') {
      const unkept = await this.keepInRecovery(unsaved);
      if (unkept.length === 0) return true;
      // Nowhere to keep them: ending now would lose them without a word. The window stays and
      // says so; the user can still copy the text, or let it go.
      this.setState({ unkeptAtEnd: unkept });
      return false;
    }
    this.setState({ unsavedAtClose: unsaved.map((text) => text.title) });
    return false;
  }

  closeAnyway(): void {
    this.closeConfirmed = true;
    this.setState({ unsavedAtClose: null, unkeptAtEnd: null });
    // The user let the texts go: their recovery copies go too.
    void this.keepers.dropAll().finally(() => this.env.closeWindow?.());
  }

  /** Every flusher, each whatever the others answer, then the writes already queued. */
  private async saveForClose(): Promise<void> {
    for (const flusher of [...this.flushers.values()]) {
      try {
        await flusher('close');
      } catch {
        // What it could not save is still held, and is found by the check that follows.
      }
    }
    await this.persistenceQueue;
  }

  private unsavedTexts(): UnsavedText[] {
    return [...this.unsavedChecks.values()].flatMap((check) => check());
  }

  /** Keeps each text in its editor's recovery copy; answers those it could not keep, each with why. */
  private async keepInRecovery(texts: UnsavedText[]): Promise<string[]> {
    const unkept: string[] = [];
    for (const text of texts) {
      if (text.content === '' || this.keepers.holds(text.key, text.content)) continue;
      const result = await this.keepers.keep(text.key, text.path, text.content);
      if (!result.ok) unkept.push(`${text.title}: ${result.error}`);
    }
    return unkept;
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
    return this.runOnQueue(async () => {
      const status = await send();
      // A ready status is shown only with its snapshot: the view rebuilt for it opens today's
      // note under the new Workspace's own Daily location.
      if (status.state !== 'ready') this.setState({ workspaceStatus: status });
      if (status.state === 'ready') {
        // The editors of the Workspace left behind are gone; the copies of what they could not
        // save stay where they are.
        const left = keptBehindText(this.keepers.held(), this.state.workspaceStatus?.path ?? null);
        this.keepers.forgetAll();
        this.pendingChanges.clear();
        this.setState({ externalChange: null });
        // Writes asked for while the command was out were meant for the Workspace then on screen;
        // they run after this step and must find themselves outdated. Any other answer switched
        // nothing, and those writes still belong where they go.
        this.workspaceEpoch += 1;
        // The time of a backup belongs to the Workspace it was made of.
        this.setState({ lastBackupAt: null });
        try {
          await this.reloadNow();
          // The old watcher's word on itself went with it.
          this.watchWarning = null;
          this.setStartupWarnings(startupWarnings(status));
          if (left !== null) this.setState({ lastError: left });
        } catch (error) {
          // The native side now serves the new Workspace while the page still holds the old
          // one's data; showing that would let the next write carry it into the new Workspace.
          this.commitData(this.backend.fallbackData(), { workspaceStatus: null, storageHealth: 'error', lastError: errorText(error) });
          throw error;
        }
        await this.ensureSubscribed();
      }
      return status;
    });
  }
}
