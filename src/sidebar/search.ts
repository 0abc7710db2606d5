import type { FileEntry } from '../records/types';

/** Content search starts this long after the query last changed. */
export const contentSearchDelayMs = 250;

export function searchQuery(text: string): string {
  return text.trim().toLowerCase();
}

/**
 * Every path of a file list lower-cased, as one text with U+0000 between the paths (which no
 * path holds), and where each path begins in it. Lower case looks past a character only for
 * the final sigma, and never past U+0000, so each path lowers in it exactly as it lowers alone.
 */
interface PathIndex {
  lowered: string;
  /** Where path k begins; one more entry, one past the end of the text. */
  starts: Int32Array;
}

// Made once for a list, on its first search: the list changes far less often than the query,
// and lowering every path again for each key typed was most of a key's time in a large
// Workspace (and most of the garbage it left).
const indexes = new WeakMap<readonly FileEntry[], PathIndex>();

function pathIndex(files: readonly FileEntry[]): PathIndex {
  const known = indexes.get(files);
  if (known) return known;
  const lowered = files.map((file) => file.relativePath).join('\u0000').toLowerCase();
  const starts = new Int32Array(files.length + 1);
  let at = 0;
  for (let k = 1; k < files.length; k += 1) {
    at = lowered.indexOf('\u0000', at) + 1;
    starts[k] = at;
  }
  starts[files.length] = lowered.length + 1;
  const index = { lowered, starts };
  indexes.set(files, index);
  return index;
}

/** Sets `flags[k]` for each file whose lower-cased path holds `query` (lower-cased, not empty). */
function flagPathMatches(files: readonly FileEntry[], query: string, flags: Uint8Array): void {
  if (files.length === 0 || query.includes('\u0000')) return;
  const { lowered, starts } = pathIndex(files);
  let from = 0;
  let low = 0;
  for (;;) {
    const at = lowered.indexOf(query, from);
    if (at < 0) return;
    // The path that holds the match: the last one to begin at or before it.
    let high = files.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (starts[middle] <= at) low = middle;
      else high = middle - 1;
    }
    flags[low] = 1;
    from = starts[low + 1];
  }
}

/**
 * Which files of the list the content search matched, by position; null when none did. The
 * native side answers in the order of its listing, which is the list's own, so one walk through
 * both finds them; a path out of that order (the list changed meanwhile) is looked up instead.
 */
export function contentMatchFlags(files: readonly FileEntry[], contentMatches: readonly string[]): Uint8Array | null {
  if (contentMatches.length === 0) return null;
  const flags = new Uint8Array(files.length);
  let at = 0;
  let taken = 0;
  for (; taken < contentMatches.length; taken += 1) {
    const path = contentMatches[taken];
    let next = at;
    while (next < files.length && files[next].relativePath !== path) next += 1;
    if (next === files.length) break;
    flags[next] = 1;
    at = next + 1;
  }
  if (taken < contentMatches.length) {
    const rest = new Set(contentMatches.slice(taken));
    files.forEach((file, k) => {
      if (rest.has(file.relativePath)) flags[k] = 1;
    });
  }
  return flags;
}

/**
 * The files whose lower-cased path holds the query, or whose content matched
 * (`contentMatchFlags` of the same list), in the list's order.
 */
export function searchResults(files: readonly FileEntry[], query: string, contentFlags: Uint8Array | null): FileEntry[] {
  if (query === '') return [];
  const flags = contentFlags ? contentFlags.slice() : new Uint8Array(files.length);
  flagPathMatches(files, query, flags);
  const results: FileEntry[] = [];
  for (let k = 0; k < files.length; k += 1) if (flags[k]) results.push(files[k]);
  return results;
}
