// The height mirror holds the whole note. Re-rendering all of it on every keystroke costs
// several times the text area's own work in a long note, so the mirror is cut into blocks of
// whole lines and an edit changes only the blocks it touches. A keystroke inside one block is
// applied to that block's text node in place, which lets the browser keep the shaping of the
// untouched text around it, as it does inside the text area; the mirror is kept by hand for that
// reason, outside React.
import { commonPrefix, commonSuffix } from './textEdits';

/** Characters a block grows to before it ends at the next line feed. */
const blockSize = 512;
/** A block edited in place past this is cut again, so one block never holds most of a note. */
const largestBlock = 8 * blockSize;

/** The mirror's text for a note: one more line feed, so a trailing empty line still takes a line. */
export function mirrorText(value: string): string {
  return value + '\n';
}

/** Cuts text that ends in a line feed into pieces, each ending in a line feed. */
function cut(text: string): string[] {
  const pieces: string[] = [];
  let from = 0;
  while (from < text.length) {
    const lineEnd = text.indexOf('\n', Math.min(from + blockSize, text.length - 1));
    const to = lineEnd < 0 ? text.length : lineEnd + 1;
    pieces.push(text.slice(from, to));
    from = to;
  }
  return pieces;
}

/** Keeps `element`'s content equal to the mirror text of the last value shown. */
export class MirrorBlocks {
  private text = '';
  private nodes: Text[] = [];
  /** The nodes' lengths, kept here so finding a block reads no DOM. */
  private lengths: number[] = [];

  constructor(private readonly element: HTMLElement) {}

  /**
   * Shows `value`. `edit` may say where it differs from the value shown last (`removed`
   * characters at `at` replaced), which spares comparing the two texts.
   */
  show(value: string, edit?: { at: number; removed: number }): void {
    const text = mirrorText(value);
    const old = this.text;
    if (!edit && old === text) return;
    this.text = text;
    if (this.nodes.length === 0) {
      this.element.replaceChildren(this.blocks(cut(text), 0));
      return;
    }

    // Both texts end in the mirror's line feed: keeping it out of the prefix leaves it to the
    // suffix, so the edit always ends inside an existing block.
    let prefix: number;
    let suffix: number;
    if (edit) {
      prefix = edit.at;
      suffix = old.length - edit.at - edit.removed;
    } else {
      const shorter = Math.min(old.length, text.length);
      prefix = Math.min(commonPrefix(old, text), shorter - 1);
      suffix = commonSuffix(old, text, shorter - prefix);
    }
    const changedEnd = old.length - suffix;
    const inserted = text.slice(prefix, text.length - suffix);

    const lengths = this.lengths;
    let first = 0;
    let firstStart = 0;
    while (firstStart + lengths[first] <= prefix) firstStart += lengths[first++];
    let last = first;
    let lastEnd = firstStart + lengths[first];
    while (lastEnd <= changedEnd) lastEnd += lengths[++last];

    const grown = lengths[first] + inserted.length - (changedEnd - prefix);
    if (first === last && grown <= largestBlock) {
      // The block's own line feed lies in the suffix, so it still ends a line.
      this.nodes[first].replaceData(prefix - firstStart, changedEnd - prefix, inserted);
      lengths[first] = grown;
      return;
    }
    const replaced = cut(text.slice(firstStart, lastEnd + text.length - old.length));
    const next = this.nodes[last + 1]?.parentNode ?? null;
    for (let i = first; i <= last; i++) (this.nodes[i].parentNode as Element).remove();
    this.element.insertBefore(this.blocks(replaced, first, last - first + 1), next);
  }

  /** Makes the elements of `pieces`, recorded in place of `removed` blocks at `at`. */
  private blocks(pieces: string[], at: number, removed = 0): DocumentFragment {
    const fragment = document.createDocumentFragment();
    const nodes = pieces.map((piece) => {
      const node = document.createTextNode(piece);
      fragment.appendChild(document.createElement('div')).append(node);
      return node;
    });
    // Spread into a new array, not into splice's arguments: a pasted book has more pieces than
    // a call may take.
    this.nodes = [...this.nodes.slice(0, at), ...nodes, ...this.nodes.slice(at + removed)];
    this.lengths = [...this.lengths.slice(0, at), ...pieces.map((piece) => piece.length), ...this.lengths.slice(at + removed)];
    return fragment;
  }
}
