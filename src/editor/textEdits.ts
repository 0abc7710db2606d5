// Where two versions of a note differ. A keystroke changes a few characters somewhere in a long
// text; comparing character by character up to them costs a loop over half the note on every key.
// Comparing halves with the engine's own string equality (a memory compare) narrows the place
// down in a handful of steps.

/** Below this many characters the last stretch is compared one by one. */
const linear = 32;

/** The length of the longest common start of `a` and `b`. */
export function commonPrefix(a: string, b: string): number {
  let low = 0;
  let high = Math.min(a.length, b.length);
  // a and b agree before `low`; when `high` was lowered, they differ before it.
  while (high - low > linear) {
    const middle = (low + high) >>> 1;
    if (a.slice(low, middle) === b.slice(low, middle)) low = middle;
    else high = middle;
  }
  while (low < high && a.charCodeAt(low) === b.charCodeAt(low)) low++;
  return low;
}

/** The length of the longest common end of `a` and `b`, counting at most `limit` characters. */
export function commonSuffix(a: string, b: string, limit = Math.min(a.length, b.length)): number {
  let low = 0;
  let high = Math.min(limit, a.length, b.length);
  while (high - low > linear) {
    const middle = (low + high) >>> 1;
    if (a.slice(a.length - middle, a.length - low) === b.slice(b.length - middle, b.length - low)) low = middle;
    else high = middle;
  }
  while (low < high && a.charCodeAt(a.length - 1 - low) === b.charCodeAt(b.length - 1 - low)) low++;
  return low;
}

/**
 * The one contiguous change that turns `before` into `after`: from `at`, the characters up to
 * `beforeEnd` were replaced by those of `after` up to `afterEnd`. A change that could sit in
 * several places (a letter typed into a run of the same letter) is put at the latest.
 */
export interface TextEdit {
  at: number;
  beforeEnd: number;
  afterEnd: number;
}

export function findEdit(before: string, after: string): TextEdit {
  const at = commonPrefix(before, after);
  const suffix = commonSuffix(before, after, Math.min(before.length, after.length) - at);
  return { at, beforeEnd: before.length - suffix, afterEnd: after.length - suffix };
}
