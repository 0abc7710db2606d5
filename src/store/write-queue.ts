/**
 * The persistence queue: steps run one at a time in the order they were asked for, and a failed
 * step does not stop the ones behind it.
 */
export class WriteQueue {
  private tail: Promise<void> = Promise.resolve();

  run<T>(step: () => Promise<T>): Promise<T> {
    const result = this.tail.then(step);
    this.tail = result.then(
      () => undefined,
      () => undefined,
    );
    return result;
  }

  /** Settles once every step asked for so far has run. */
  settled(): Promise<void> {
    return this.tail;
  }
}
