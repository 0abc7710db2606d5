import { remapPathPrefix } from '../paths/workspace-paths';
import { workspaceChangedText, type DirectWriteHold, type StoreCore } from './engine-interface';

type HoldHost = Pick<StoreCore, 'workspaceEpoch' | 'setState' | 'flushAllEditors'>;

export const closingTransferText = 'Nothing was brought in: Harrowmere is closing.';

function newHold(kind: DirectWriteHold['kind']): { hold: DirectWriteHold; release: () => void } {
  let release!: () => void;
  const hold: DirectWriteHold = { kind, from: null, to: null, done: new Promise<void>((resolve) => (release = resolve)) };
  return { hold, release };
}

/**
 * Direct note and ink writes against operations on the whole Workspace: during a switch they
 * are refused, during a folder move or a transfer (a restore, merge or import) they wait, and
 * after a move go to the moved path.
 */
export class DirectWriteHolds {
  private hold: DirectWriteHold | null = null;
  private closing = false;

  constructor(private readonly core: HoldHost) {}

  /**
   * A transfer runs on the native side beside the window, so a note's autosave could meet it
   * half-way through a note. Direct writes wait until it has answered, then go with the
   * revision they knew: a note it changed meets them as a conflict, never overwritten.
   */
  async runTransfer<T>(operation: () => Promise<T>): Promise<T> {
    // Once the window is closing, one begun now would be cut off half-way.
    const refuseIfClosing = () => {
      if (this.closing) throw new Error(closingTransferText);
    };
    refuseIfClosing();
    while (this.hold) await this.hold.done;
    refuseIfClosing();
    const { hold, release } = newHold('transfer');
    this.hold = hold;
    try {
      return await operation();
    } finally {
      if (this.hold === hold) this.hold = null;
      release();
    }
  }

  /**
   * For the window's close: from here on no transfer starts, until `closeCancelled`. Answers the
   * end of the one under way, or null when there is none.
   */
  transfersBeforeClose(): Promise<void> | null {
    this.closing = true;
    return this.hold?.kind === 'transfer' ? this.transferEnd() : null;
  }

  private async transferEnd(): Promise<void> {
    while (this.hold?.kind === 'transfer') await this.hold.done;
  }

  closeCancelled(): void {
    this.closing = false;
  }

  async runAfterFlush<T>(kind: 'switch' | 'move', operation: (hold: DirectWriteHold) => Promise<T>): Promise<T> {
    const { hold, release } = newHold(kind);
    if (kind === 'switch') this.core.setState({ switching: true });
    try {
      await this.core.flushAllEditors(kind);
      // From here on a write that starts belongs to no editor that was flushed; what the editors
      // held is on disk.
      this.hold = hold;
      return await operation(hold);
    } finally {
      if (this.hold === hold) this.hold = null;
      release();
      if (kind === 'switch') this.core.setState({ switching: false });
    }
  }

  async directWrite<T>(path: string, write: (path: string) => Promise<T>): Promise<T> {
    const epoch = this.core.workspaceEpoch;
    let target = path;
    while (this.hold) {
      const hold = this.hold;
      if (hold.kind === 'switch') throw new Error(workspaceChangedText);
      await hold.done;
      if (hold.from !== null && hold.to !== null) target = remapPathPrefix(target, hold.from, hold.to) ?? target;
    }
    if (epoch !== this.core.workspaceEpoch) throw new Error(workspaceChangedText);
    return write(target);
  }
}
