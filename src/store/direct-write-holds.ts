import { remapPathPrefix } from '../paths/workspace-paths';
import { workspaceChangedText, type DirectWriteHold, type StoreCore } from './engine-interface';

type HoldHost = Pick<StoreCore, 'workspaceEpoch' | 'setState' | 'flushAllEditors'>;

/**
 * Direct note and ink writes against operations on the whole Workspace: during a switch they
 * are refused, during a folder move they wait and then go to the moved path.
 */
export class DirectWriteHolds {
  private hold: DirectWriteHold | null = null;

  constructor(private readonly core: HoldHost) {}

  async runAfterFlush<T>(kind: 'switch' | 'move', operation: (hold: DirectWriteHold) => Promise<T>): Promise<T> {
    let release!: () => void;
    const hold: DirectWriteHold = { kind, from: null, to: null, done: new Promise<void>((resolve) => (release = resolve)) };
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
