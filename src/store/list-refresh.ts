// Every change in the Workspace asks for fresh file and folder lists, and a folder copied in
// from outside reports each of its files on its own. Reading both lists for each report would
// send thousands of listings for one copy, so reports only mark a refresh as due and the due
// refresh starts once they pause.

export const changeQuietMs = 250;
export const changeMaxWaitMs = 1000;
/**
 * While changes keep coming, a refresh waits at least this many times as long as the last one
 * took: a folder filling with tens of thousands of notes is listed a few times, not once a
 * second, and the window is not kept busy reading lists that the next second makes old.
 */
export const changeWaitPerLoad = 3;

/**
 * Runs `load` for fresh lists, at most one at a time. A caller of `refresh` gets lists that
 * were read after its call, sharing one read with every other caller that waits for the same;
 * `changed` marks one more read as due, started after `quietMs` without further changes and at
 * most `maxWaitMs` after the first unserved change.
 */
export class ListRefresher {
  private inFlight: Promise<void> | null = null;
  private queued: Promise<void> | null = null;
  private dueSince: number | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private lastLoadMs = 0;

  constructor(
    private readonly load: () => Promise<void>,
    private readonly quietMs = changeQuietMs,
    private readonly maxWaitMs = changeMaxWaitMs,
  ) {}

  refresh(): Promise<void> {
    // Whatever runs next reads after every change reported so far.
    this.clearDue();
    if (this.queued) return this.queued;
    if (!this.inFlight) return this.start();
    const after = this.inFlight;
    this.queued = after
      .catch(() => undefined)
      .then(() => {
        this.queued = null;
        return this.start();
      });
    return this.queued;
  }

  changed(): void {
    const now = Date.now();
    if (this.dueSince === null) this.dueSince = now;
    if (this.timer !== null) clearTimeout(this.timer);
    const longest = Math.max(this.maxWaitMs, changeWaitPerLoad * this.lastLoadMs);
    const wait = Math.max(0, Math.min(this.quietMs, this.dueSince + longest - now));
    this.timer = setTimeout(() => {
      this.timer = null;
      this.refresh().catch(() => undefined);
    }, wait);
  }

  /** Drops a due refresh that has not started; one under way finishes. */
  dispose(): void {
    this.clearDue();
  }

  private clearDue(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.dueSince = null;
  }

  private start(): Promise<void> {
    const began = Date.now();
    const run = this.load().finally(() => {
      this.lastLoadMs = Date.now() - began;
      if (this.inFlight === run) this.inFlight = null;
    });
    this.inFlight = run;
    return run;
  }
}
