import { errorText } from '../records/refusal';
import type { KeptText } from '../records/types';

/** Where a text is kept (null where nothing keeps texts: a browser), or why it could not be. */
export type KeepResult = { ok: true; kept: KeptText | null } | { ok: false; error: string };

/** The native side's keeper, one copy per editor key. */
export interface KeeperCommands {
  keep(key: string, name: string | null, content: string): Promise<KeptText | null>;
  drop(key: string): Promise<void>;
}

interface Request {
  name: string | null;
  content: string;
  /** Asked of the native side even when the copy holds this text already, which then looks at it. */
  look: boolean;
}

interface Keeper {
  /** The latest wish: a text to keep, or null to drop the copy. */
  wanted: Request | null;
  /** The wish last carried out (undefined before the first). */
  done: Request | null | undefined;
  /** What the copy on disk holds, and where. */
  held: { name: string | null; content: string; kept: KeptText | null } | null;
  run: Promise<KeepResult> | null;
}

export type KeptAgainListener = (key: string, result: KeepResult) => void;

/** A text an editor holds in a recovery copy now. */
export interface HeldText {
  key: string;
  name: string | null;
  kept: KeptText;
}

/**
 * Keeps, per editor key, one recovery copy of a text the editor cannot save, replaced as the
 * text changes and dropped once it is saved or the user lets it go. Requests for one key run one
 * at a time and only the latest counts: a burst of keystrokes writes the copy once more, not once
 * per key. A request answers once the copy holds its text or a newer one.
 */
export class UnsavedKeepers {
  private readonly keepers = new Map<string, Keeper>();
  private readonly listeners = new Set<KeptAgainListener>();

  constructor(private readonly commands: KeeperCommands) {}

  /**
   * `look` sends the request even when the copy holds `content` already: before the copy is relied
   * on, the native side looks at it and writes it again where another program removed or changed it.
   */
  keep(key: string, name: string | null, content: string, look: 'trust' | 'look' = 'trust'): Promise<KeepResult> {
    const keeper = this.keeperOf(key);
    if (look === 'trust' && keeper.run === null && keeper.held?.content === content) return Promise.resolve({ ok: true, kept: keeper.held.kept });
    // A look still to be sent for this text stays one: the keep under way may have been written
    // before the copy was removed.
    const lookPending = keeper.wanted !== keeper.done && keeper.wanted?.content === content && keeper.wanted.look;
    keeper.wanted = { name, content, look: look === 'look' || lookPending };
    return this.settle(key, keeper);
  }

  /**
   * The native side wrote the copy of `key` again elsewhere (another program removed or changed it),
   * or could not: the copy is there now, and those who show where hear of it.
   */
  keptAgain(key: string, result: KeepResult): void {
    const keeper = this.keepers.get(key);
    if (!keeper?.held) return;
    if (result.ok) keeper.held = { ...keeper.held, kept: result.kept };
    for (const listener of [...this.listeners]) listener(key, result);
  }

  /** Hears of every copy `keptAgain` tells of; answers the function that stops it. */
  watchKeptAgain(listener: KeptAgainListener): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  async drop(key: string): Promise<void> {
    const keeper = this.keepers.get(key);
    if (!keeper) return;
    keeper.wanted = null;
    await this.settle(key, keeper);
  }

  /** Whether the copy of `key` holds exactly `content` now. */
  holds(key: string, content: string): boolean {
    const keeper = this.keepers.get(key);
    return keeper?.held?.content === content && keeper.run === null;
  }

  /** The texts kept in copies now. */
  held(): HeldText[] {
    return [...this.keepers].flatMap(([key, keeper]) =>
      keeper.held?.kept ? [{ key, name: keeper.held.name, kept: keeper.held.kept }] : [],
    );
  }

  async dropAll(): Promise<void> {
    await Promise.all([...this.keepers.keys()].map((key) => this.drop(key)));
  }

  /** Another Workspace is active: its editors' copies stay as they are, and nothing here touches them again. */
  forgetAll(): void {
    this.keepers.clear();
  }

  private keeperOf(key: string): Keeper {
    let keeper = this.keepers.get(key);
    if (!keeper) {
      keeper = { wanted: null, done: undefined, held: null, run: null };
      this.keepers.set(key, keeper);
    }
    return keeper;
  }

  private settle(key: string, keeper: Keeper): Promise<KeepResult> {
    keeper.run ??= this.work(key, keeper).finally(() => {
      keeper.run = null;
      if (keeper.held === null && this.keepers.get(key) === keeper) this.keepers.delete(key);
    });
    return keeper.run;
  }

  private async work(key: string, keeper: Keeper): Promise<KeepResult> {
    let result: KeepResult = { ok: true, kept: keeper.held?.kept ?? null };
    while (keeper.wanted !== keeper.done) {
      const wanted = keeper.wanted;
      keeper.done = wanted;
      if (wanted === null) {
        // A copy that cannot be removed is an old text left in recovery, never a lost word.
        if (keeper.held) await this.commands.drop(key).catch(() => undefined);
        keeper.held = null;
        result = { ok: true, kept: null };
      } else if (keeper.held?.content === wanted.content && !wanted.look) {
        result = { ok: true, kept: keeper.held.kept };
      } else {
        try {
          const kept = await this.commands.keep(key, wanted.name, wanted.content);
          keeper.held = { name: wanted.name, content: wanted.content, kept };
          result = { ok: true, kept };
        } catch (error) {
          result = { ok: false, error: errorText(error) };
        }
      }
    }
    return result;
  }
}
