import type { DirectWriteHolds } from './direct-write-holds';
import type { StoreCore } from './engine-interface';
import type { CloseMode, UnsavedText } from './types';

/** How long a close waits for the saves it starts. */
const closeSaveWaitMs = 5000;

type CloseHost = Pick<StoreCore, 'env' | 'flushers' | 'unsavedChecks' | 'keepers' | 'setState'>;

/**
 * The window's close: what can be saved is saved first, and text left that is not on disk is
 * never dropped without a word.
 */
export class CloseGuard {
  // The user chose to close with unsaved text: the close that follows is not asked about again.
  private confirmed = false;

  constructor(
    private readonly core: CloseHost,
    /** Settles once the writes already queued have run. */
    private readonly queued: () => Promise<void>,
    private readonly transfers: Pick<DirectWriteHolds, 'transfersBeforeClose' | 'closeCancelled'>,
  ) {}

  /** Quitting saves first: open editors, then every write already queued. */
  async flushBeforeClose(mode: CloseMode): Promise<boolean> {
    const mayClose = await this.afterTransfers(mode);
    if (!mayClose) this.transfers.closeCancelled();
    return mayClose;
  }

  /**
   * A restore, merge or import under way is let finish, however long it takes: the window gone
   * half-way, its next step would never be asked for. The Settings dialog, open while it runs,
   * says that the window closes afterwards.
   */
  private async afterTransfers(mode: CloseMode): Promise<boolean> {
    const kept = new Map<string, string>();
    const ended = this.transfers.transfersBeforeClose();
    if (ended) {
      this.core.setState({ closeWaitsForTransfer: true });
      // No save goes through until the transfer has answered, and an end that cannot ask may be
      // cut short meanwhile: every text not on disk is kept first.
      if (mode === 'end') await this.keepInRecovery(this.unsavedTexts(), kept);
      await ended;
      this.core.setState({ closeWaitsForTransfer: false });
    }
    return this.saveAndCheck(mode, kept);
  }

  private async saveAndCheck(mode: CloseMode, kept: Map<string, string>): Promise<boolean> {
    if (mode === 'ask' && this.confirmed) return true;
    // Text that no save can take is kept already, from the moment it could not be saved; a
    // text changed since is kept at once, so the wait for the saves cannot cost it.
    if (mode === 'end') await this.keepInRecovery(this.unsavedTexts().filter((text) => text.blocked), kept);
    let timer: ReturnType<typeof setTimeout> | undefined;
    const limit = new Promise<void>((resolve) => (timer = setTimeout(resolve, closeSaveWaitMs)));
    await Promise.race([this.saveForClose(), limit]);
    clearTimeout(timer);
    const unsaved = this.unsavedTexts();
    await this.dropSavedSince(kept, unsaved);
    if (unsaved.length === 0) return true;
    if (mode === 'end') {
      const unkept = await this.keepInRecovery(unsaved, kept);
      if (unkept.length === 0) return true;
      // Nowhere to keep them: ending now would lose them without a word. The window stays and
      // says so; the user can still copy the text, or let it go.
      this.core.setState({ unkeptAtEnd: unkept });
      return false;
    }
    this.core.setState({ unsavedAtClose: unsaved.map((text) => text.title) });
    return false;
  }

  closeAnyway(): void {
    this.confirmed = true;
    this.core.setState({ unsavedAtClose: null, unkeptAtEnd: null });
    // The user let the texts go: their recovery copies go too.
    void this.core.keepers.dropAll().finally(() => this.core.env.closeWindow?.());
  }

  /** Every flusher, each whatever the others answer, then the writes already queued. */
  private async saveForClose(): Promise<void> {
    for (const flusher of [...this.core.flushers.values()]) {
      try {
        await flusher('close');
      } catch {
        // What it could not save is still held, and is found by the check that follows.
      }
    }
    await this.queued();
  }

  /** Copies this close made of texts that a save has taken since are not left behind. */
  private async dropSavedSince(kept: Map<string, string>, unsaved: UnsavedText[]): Promise<void> {
    const still = new Set(unsaved.map((text) => text.key));
    await Promise.all([...kept.keys()].filter((key) => !still.has(key)).map((key) => this.core.keepers.drop(key)));
  }

  private unsavedTexts(): UnsavedText[] {
    return [...this.core.unsavedChecks.values()].flatMap((check) => check());
  }

  /**
   * Keeps each text in its editor's recovery copy; answers those it could not keep, each with why.
   * A copy that holds the text already is looked at all the same (once per close, `kept`): another
   * program may have removed it since, and the end relies on it.
   */
  private async keepInRecovery(texts: UnsavedText[], kept: Map<string, string>): Promise<string[]> {
    const unkept: string[] = [];
    for (const text of texts) {
      if (text.content === '' || kept.get(text.key) === text.content) continue;
      const result = await this.core.keepers.keep(text.key, text.path, text.content, 'look');
      if (result.ok) kept.set(text.key, text.content);
      else unkept.push(`${text.title}: ${result.error}`);
    }
    return unkept;
  }
}
