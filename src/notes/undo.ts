import { findEdit } from '../editor/textEdits';

// Undo history kept as changes rather than whole texts: a step of a 1 MB note costs the
// characters it touched, not another megabyte.

export interface TextChange {
  at: number;
  removed: string;
  inserted: string;
  /** The step took a text from disk (another program's version) in place of the tab's. */
  fromDisk?: true;
}

export const undoLimit = 100;

/** The one contiguous change that turns `before` into `after`. */
export function diffTexts(before: string, after: string): TextChange {
  const { at, beforeEnd, afterEnd } = findEdit(before, after);
  return { at, removed: detached(before.slice(at, beforeEnd)), inserted: detached(after.slice(at, afterEnd)) };
}

/**
 * A copy of `piece` that stands on its own. A slice may share the characters of the text it was
 * cut from and so keep that whole text alive: a hundred steps of a 1 MB note would hold a
 * hundred notes. A single character shares nothing, and a typed letter is most steps.
 */
function detached(piece: string): string {
  return piece.length < 2 ? piece : structuredClone(piece);
}

/** Undoes `change` on the text it produced. */
export function revertChange(text: string, change: TextChange): string {
  return text.slice(0, change.at) + change.removed + text.slice(change.at + change.inserted.length);
}

export function invertChange(change: TextChange): TextChange {
  const inverted: TextChange = { at: change.at, removed: change.inserted, inserted: change.removed };
  return change.fromDisk ? { ...inverted, fromDisk: true } : inverted;
}

/** Keeps the newest `undoLimit` entries. */
export function pushLimited<T>(stack: T[], entry: T): void {
  stack.push(entry);
  if (stack.length > undoLimit) stack.splice(0, stack.length - undoLimit);
}

/** Undo and redo stacks of one kind, keyed by tab path. */
export class HistoryMap<T> {
  readonly undo = new Map<string, T[]>();
  readonly redo = new Map<string, T[]>();

  record(path: string, entry: T): void {
    const stack = this.undo.get(path) ?? [];
    pushLimited(stack, entry);
    this.undo.set(path, stack);
    this.redo.delete(path);
  }

  /** Moves the newest entry from one side to the other, handing it to `apply` to get what the other side keeps. */
  step(path: string, direction: 'undo' | 'redo', apply: (entry: T) => T): boolean {
    const from = direction === 'undo' ? this.undo : this.redo;
    const to = direction === 'undo' ? this.redo : this.undo;
    const entry = from.get(path)?.pop();
    if (entry === undefined) return false;
    const back = to.get(path) ?? [];
    pushLimited(back, apply(entry));
    to.set(path, back);
    return true;
  }

  move(from: string, to: string): void {
    for (const map of [this.undo, this.redo]) {
      const value = map.get(from);
      map.delete(from);
      if (value) map.set(to, value);
    }
  }

  forget(path: string): void {
    this.undo.delete(path);
    this.redo.delete(path);
  }
}
