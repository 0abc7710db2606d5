import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ListRefresher } from './list-refresh';

/** A listing that answers only when the test says, recording what each read saw. */
function listing() {
  let version = 0;
  const reads: Array<{ saw: number; finish: () => void; fail: (reason: unknown) => void }> = [];
  const shown: number[] = [];
  const load = vi.fn(
    () =>
      new Promise<void>((resolve, reject) => {
        const saw = version;
        reads.push({
          saw,
          finish: () => {
            shown.push(saw);
            resolve();
          },
          fail: reject,
        });
      }),
  );
  return {
    load,
    reads,
    shown,
    change() {
      version += 1;
    },
    get version() {
      return version;
    },
  };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('ListRefresher', () => {
  it('turns a burst of a thousand changes within a second into one refresh at most a second after the first, showing the last', async () => {
    const lists = listing();
    const refresher = new ListRefresher(lists.load);
    for (let index = 0; index < 1000; index += 1) {
      lists.change();
      refresher.changed();
      await vi.advanceTimersByTimeAsync(0.9);
    }
    // 900 ms of steady changes: the quiet wait never ran out, the longest wait did not either.
    expect(lists.load).toHaveBeenCalledTimes(0);
    await vi.advanceTimersByTimeAsync(100);
    expect(lists.load).toHaveBeenCalledTimes(1);
    lists.reads[0].finish();
    await vi.advanceTimersByTimeAsync(5000);
    expect(lists.load).toHaveBeenCalledTimes(1);
    expect(lists.shown).toEqual([1000]);
  });

  it('starts a due refresh 250 ms after the last change, and marks changes during a read as one more due', async () => {
    const lists = listing();
    const refresher = new ListRefresher(lists.load);
    lists.change();
    refresher.changed();
    await vi.advanceTimersByTimeAsync(200);
    lists.change();
    refresher.changed();
    await vi.advanceTimersByTimeAsync(249);
    expect(lists.load).toHaveBeenCalledTimes(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(lists.load).toHaveBeenCalledTimes(1);

    for (let index = 0; index < 3; index += 1) {
      lists.change();
      refresher.changed();
    }
    await vi.advanceTimersByTimeAsync(1000);
    // One read at a time: the next waits for the one under way.
    expect(lists.load).toHaveBeenCalledTimes(1);
    lists.reads[0].finish();
    await vi.advanceTimersByTimeAsync(0);
    expect(lists.load).toHaveBeenCalledTimes(2);
    lists.reads[1].finish();
    await vi.advanceTimersByTimeAsync(1000);
    expect(lists.shown).toEqual([2, 5]);
  });

  it('gives callers lists read after their call without the wait, sharing one read', async () => {
    const lists = listing();
    const refresher = new ListRefresher(lists.load);
    const first = refresher.refresh();
    expect(lists.load).toHaveBeenCalledTimes(1);

    lists.change();
    refresher.changed();
    const saved = vi.fn();
    const second = refresher.refresh().then(saved);
    const third = refresher.refresh();
    lists.reads[0].finish();
    await first;
    // The read under way began before the save; the save waits for the next one.
    expect(saved).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(0);
    expect(lists.load).toHaveBeenCalledTimes(2);
    lists.reads[1].finish();
    await Promise.all([second, third]);
    expect(saved).toHaveBeenCalled();
    expect(lists.shown).toEqual([0, 1]);
    // The callers' read covered the change, so no due refresh follows.
    await vi.advanceTimersByTimeAsync(2000);
    expect(lists.load).toHaveBeenCalledTimes(2);
  });

  it('rejects to its callers when a read fails and reads again for the next caller', async () => {
    const lists = listing();
    const refresher = new ListRefresher(lists.load);
    const failed = refresher.refresh();
    const waiting = refresher.refresh();
    lists.reads[0].fail('listing failed');
    await expect(failed).rejects.toBe('listing failed');
    await vi.advanceTimersByTimeAsync(0);
    lists.reads[1].finish();
    await expect(waiting).resolves.toBeUndefined();
  });

  it('waits longer during a burst when the last refresh took long, and still refreshes once the changes pause', async () => {
    const lists = listing();
    const refresher = new ListRefresher(lists.load);
    // A first refresh that takes 2 s, as a listing of tens of thousands of notes can.
    void refresher.refresh();
    await vi.advanceTimersByTimeAsync(2000);
    lists.reads[0].finish();
    await vi.advanceTimersByTimeAsync(0);
    // Changes every 100 ms for 5 s: none of them waits out the quiet time.
    for (let index = 0; index < 50; index += 1) {
      lists.change();
      refresher.changed();
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(lists.load).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1000);
    expect(lists.load).toHaveBeenCalledTimes(2);
    lists.reads[1].finish();
    await vi.advanceTimersByTimeAsync(0);
    expect(lists.shown).toEqual([0, 50]);
  });
});
