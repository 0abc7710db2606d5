import type { FileChangeBatch, FileChangeEvent } from '../records/types';
import { dailyDateFromPath, pathKey } from '../paths/workspace-paths';
import type { StoreCore } from './engine-interface';

const hiddenBoardPaths = new Set(['.harrowmere/board.json', '.vexo-daily/board.json']);
const notePath = /\.(md|markdown|txt)$/i;

/** Whether `path` lies below `folder` ("" is the whole Workspace), compared as the page compares paths. */
function liesBelow(path: string, folder: string): boolean {
  return folder === '' || pathKey(path).startsWith(`${pathKey(folder)}/`);
}

type RoutingHost = Pick<StoreCore, 'state' | 'setState' | 'backend' | 'openPathLists' | 'dailyRevisions'>;

/** What a batch asks of the rest of the store besides the open notes' changes. */
export interface BatchFollowUps {
  watchState(message: string | null): void;
  /** The Board is taken anew: the watcher lost track of the Workspace. */
  reloadBoard(): void;
  /** board.json changed. */
  boardChanged(): void;
  listsChanged(): void;
}

/**
 * Outside changes on their way to the open notes: each batch is matched against what is open,
 * and the changes wait in line for the Notes view, which is shown one at a time.
 */
export class ChangeRouter {
  // One slot would let a newer report of another note overwrite one not yet handled, and a
  // missed removal lets the next autosave bring the file back.
  private readonly pending = new Map<string, FileChangeEvent>();
  // While a batch is routed, the view is shown its next change once, at the end.
  private holding = false;

  constructor(
    private readonly core: RoutingHost,
    private readonly followUps: BatchFollowUps,
  ) {}

  /**
   * One batch of outside changes: its work is bounded by the notes that are open, never by the
   * number of files that changed. Each path stands for itself and all below it, so an open note
   * at it is handled as changed, and an open note below it (its folder renamed, moved, removed,
   * or too busy to name file by file) is read again. The lists are refreshed once.
   */
  handleBatch(batch: FileChangeBatch): void {
    if (batch.watch) this.followUps.watchState(batch.watch.message);
    const open = [...this.core.openPathLists.values()].flatMap((list) => list());
    let refresh = false;
    let board = false;
    let everything = false;
    this.holding = true;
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
      this.holding = false;
    }
    this.showNext();
    if (everything) this.followUps.reloadBoard();
    else if (board) this.followUps.boardChanged();
    if (refresh) this.followUps.listsChanged();
  }

  /** A change reported at the path of an open note. */
  private routeOpenNote(change: FileChangeEvent): void {
    const date = dailyDateFromPath(change.relativePath, this.core.state.dailyConfig);
    if (date === null) {
      if (notePath.test(change.relativePath)) this.queue(change);
      return;
    }
    if (change.kind === 'removed') {
      this.queue(change);
      return;
    }
    this.core.backend.dailyNoteExists(date).then(
      (exists) => this.queue(exists ? change : { ...change, kind: 'removed' }),
      () => this.queue(change),
    );
  }

  /**
   * An open note whose folder changed: whether and how it changed is found by reading it. A
   * Daily note the page never saw on disk is news only once it is there.
   */
  private recheckOpenNote(openPath: string): void {
    const date = dailyDateFromPath(openPath, this.core.state.dailyConfig);
    if (date === null) {
      this.queue({ kind: 'modified', relativePath: openPath });
      return;
    }
    const known = this.core.dailyRevisions.has(date);
    this.core.backend.dailyNoteExists(date).then(
      (exists) => {
        if (exists) this.queue({ kind: known ? 'modified' : 'created', relativePath: openPath });
        else if (known) this.queue({ kind: 'removed', relativePath: openPath });
      },
      () => this.queue({ kind: 'modified', relativePath: openPath }),
    );
  }

  queue(change: FileChangeEvent): void {
    // Keeps the path's place in line, so a note changed again is not pushed behind others.
    this.pending.set(pathKey(change.relativePath), change);
    if (!this.holding) this.showNext();
  }

  clear(change?: FileChangeEvent): void {
    const handled = change ?? this.core.state.externalChange;
    if (handled) {
      const key = pathKey(handled.relativePath);
      if (this.pending.get(key) === handled) this.pending.delete(key);
    }
    this.showNext();
  }

  drop(unwanted: (change: FileChangeEvent) => boolean): void {
    for (const [key, change] of [...this.pending]) if (unwanted(change)) this.pending.delete(key);
    this.showNext();
  }

  /** The changes of a Workspace left behind: none of them is shown any more. */
  forgetAll(): void {
    this.pending.clear();
    this.core.setState({ externalChange: null });
  }

  private showNext(): void {
    const next = this.pending.values().next();
    const shown = next.done ? null : next.value;
    if (shown !== this.core.state.externalChange) this.core.setState({ externalChange: shown });
  }
}
