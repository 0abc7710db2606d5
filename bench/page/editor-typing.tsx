import type { BenchSide, PageBenchmark } from './harness';
import { makeNote, mountEditor, noteFontSize, noteLine } from './editor-fixtures';
import { pressKey } from './remote';

/**
 * Types one letter through the browser's own editing command (the text node edited in place,
 * then an input event). Used where only the resulting text matters, not the keystroke's cost.
 */
export function typeLetter(textarea: HTMLTextAreaElement, at: number) {
  if (document.activeElement !== textarea) textarea.focus();
  textarea.setSelectionRange(at, at);
  document.execCommand('insertText', false, 'a');
}

// The first moment the page sees of a key press: capture on the window, registered before any
// view exists, so that no other listener runs ahead of it.
let keyDownAt = 0;
window.addEventListener('keydown', () => (keyDownAt = performance.now()), true);

/**
 * Presses "a" as a user does and resolves to the time from its keydown until `handled` (the
 * view's commit of the new text) and a forced layout. The end is taken inside the task that
 * handles the key, before the key's release.
 */
async function pressLetter(root: HTMLElement, handled: Promise<void>): Promise<number> {
  const ended = handled.then(() => {
    void root.offsetHeight;
    return performance.now();
  });
  await pressKey('a');
  return (await ended) - keyDownAt;
}

/** Places the caret in the middle of the text area, where every key of the run is typed. */
function caretInMiddle(textarea: HTMLTextAreaElement, middle: number) {
  textarea.focus();
  textarea.setSelectionRange(middle, middle);
}

/** A view under test holding a note, focused with the caret in its middle. */
export interface TypingView {
  textarea: HTMLTextAreaElement;
  /** Resolves once the view has committed the next change of the text. */
  nextCommit: () => Promise<void>;
  dispose: () => void;
}

/**
 * One keystroke (a real key press) in the middle of a note of `size` characters, through the
 * view `mount` makes, until committed and laid out, against the bare text area.
 */
export function keystrokeBenchmark(
  name: string,
  size: number,
  target: number,
  // A step can hold several keystrokes, so that one slow key weighs less in the median.
  { keystrokes, steps, rounds }: { keystrokes: number; steps: number; rounds: number },
  mount: (root: HTMLElement, text: string) => TypingView | Promise<TypingView>,
  webkit?: PageBenchmark['webkit'],
): PageBenchmark {
  const text = makeNote(size);
  const middle = Math.floor(size / 2);
  return {
    name,
    target,
    steps,
    rounds,
    webkit,
    ours: async (root): Promise<BenchSide> => {
      const view = await mount(root, text);
      caretInMiddle(view.textarea, middle);
      let typed = 0;
      return {
        step: async () => {
          let total = 0;
          for (let k = 0; k < keystrokes; k++) total += await pressLetter(root, view.nextCommit());
          typed += keystrokes;
          if (view.textarea.value.length !== size + typed) throw new Error(`${name}: a keystroke was not taken`);
          return total / keystrokes;
        },
        dispose: view.dispose,
      };
    },
    baseline: (root) => bareTextarea(root, text, middle, keystrokes),
  };
}

/** One keystroke through the bare note editor. */
export function typingBenchmark(name: string, size: number, target: number, options: { keystrokes: number; steps: number; rounds: number }) {
  return keystrokeBenchmark(name, size, target, options, (root, text) => mountEditor(root, text, null, false));
}

/** A bare text area of the note's metrics holding `text`, whose input handler only stores the value. */
export function bareTextarea(root: HTMLElement, text: string, middle: number, keystrokes: number): BenchSide {
  const textarea = document.createElement('textarea');
  // The same metrics as the note's text, so both lay out the same lines.
  textarea.className = 'note-text';
  textarea.style.cssText = `--note-font:${noteFontSize}px;--note-line:${noteLine}px;flex:1;resize:none;`;
  textarea.value = text;
  let stored = text;
  let handled: (() => void) | null = null;
  textarea.addEventListener('input', () => {
    stored = textarea.value;
    handled?.();
  });
  root.append(textarea);
  caretInMiddle(textarea, middle);
  return {
    step: async () => {
      let total = 0;
      for (let k = 0; k < keystrokes; k++) total += await pressLetter(root, new Promise((resolve) => (handled = resolve)));
      return total / keystrokes + (stored.length > 0 ? 0 : 1);
    },
    dispose: () => textarea.remove(),
  };
}
