// The height mirror holds the whole note. Re-rendering all of it on every keystroke costs
// several times the text area's own work in a long note, so the mirror is cut into blocks of
// whole lines and an edit replaces only the blocks it touches; untouched blocks keep their
// identity (and their DOM) from one keystroke to the next.

export interface MirrorBlock {
  key: number;
  text: string;
}

export interface MirrorBlocks {
  text: string;
  blocks: MirrorBlock[];
}

/** Characters a block grows to before it ends at the next line feed. */
const blockSize = 2048;

let nextKey = 1;

/** Cuts text that ends in a line feed into blocks, each ending in a line feed. */
function cut(text: string): MirrorBlock[] {
  const blocks: MirrorBlock[] = [];
  let from = 0;
  while (from < text.length) {
    const lineEnd = text.indexOf('\n', Math.min(from + blockSize, text.length - 1));
    const to = lineEnd < 0 ? text.length : lineEnd + 1;
    blocks.push({ key: nextKey++, text: text.slice(from, to) });
    from = to;
  }
  return blocks;
}

const chunk = 1024;

function commonPrefix(a: string, b: string): number {
  const limit = Math.min(a.length, b.length);
  let i = 0;
  // Comparing slices runs at memory speed; the character loop only finishes the last chunk.
  while (i + chunk <= limit && a.slice(i, i + chunk) === b.slice(i, i + chunk)) i += chunk;
  while (i < limit && a.charCodeAt(i) === b.charCodeAt(i)) i++;
  return i;
}

function commonSuffix(a: string, b: string, limit: number): number {
  let n = 0;
  while (n + chunk <= limit && a.slice(a.length - n - chunk, a.length - n) === b.slice(b.length - n - chunk, b.length - n)) {
    n += chunk;
  }
  while (n < limit && a.charCodeAt(a.length - n - 1) === b.charCodeAt(b.length - n - 1)) n++;
  return n;
}

/** The mirror's text for a note: one more line feed, so a trailing empty line still takes a line. */
export function mirrorText(value: string): string {
  return value + '\n';
}

export function mirrorBlocks(value: string, previous?: MirrorBlocks): MirrorBlocks {
  const text = mirrorText(value);
  if (!previous) return { text, blocks: cut(text) };
  const old = previous.text;
  if (old === text) return previous;

  // Both texts end in the mirror's line feed: keeping it out of the prefix leaves it to the
  // suffix, so the edit always ends inside an existing block.
  const shorter = Math.min(old.length, text.length);
  const prefix = Math.min(commonPrefix(old, text), shorter - 1);
  const suffix = commonSuffix(old, text, shorter - prefix);
  const changedEnd = old.length - suffix;

  const blocks = previous.blocks;
  let first = 0;
  let firstStart = 0;
  while (firstStart + blocks[first].text.length <= prefix) firstStart += blocks[first++].text.length;
  let last = first;
  let lastEnd = firstStart + blocks[first].text.length;
  while (lastEnd <= changedEnd) lastEnd += blocks[++last].text.length;

  const replaced = cut(text.slice(firstStart, lastEnd + text.length - old.length));
  return { text, blocks: [...blocks.slice(0, first), ...replaced, ...blocks.slice(last + 1)] };
}
