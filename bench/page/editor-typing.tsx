import type { BenchSide, PageBenchmark } from './harness';
import { makeNote, mountEditor, noteFontSize, noteLine } from './editor-fixtures';

/**
 * Types one letter through the browser's own editing path (the text node edited in place, then
 * an input event), as a key press does; assigning the value would re-lay the whole text instead.
 */
export function typeLetter(textarea: HTMLTextAreaElement, at: number) {
  if (document.activeElement !== textarea) textarea.focus();
  textarea.setSelectionRange(at, at);
  document.execCommand('insertText', false, 'a');
}

/** A view under test that types one letter at a position and resolves once it is committed. */
export interface TypingView {
  type: (at: number) => Promise<void>;
  dispose: () => void;
}

/**
 * One keystroke in the middle of a note of `size` characters, through the view `mount` makes,
 * until committed and laid out, against the bare text area.
 */
export function keystrokeBenchmark(
  name: string,
  size: number,
  target: number,
  // A step can hold several keystrokes: one is below the page clock's resolution in a short note.
  { keystrokes, steps, rounds }: { keystrokes: number; steps: number; rounds: number },
  mount: (root: HTMLElement, text: string) => TypingView | Promise<TypingView>,
): PageBenchmark {
  const text = makeNote(size);
  const middle = Math.floor(size / 2);
  return {
    name,
    target,
    steps,
    rounds,
    ours: async (root): Promise<BenchSide> => {
      const view = await mount(root, text);
      let at = middle;
      return {
        step: async () => {
          const start = performance.now();
          for (let k = 0; k < keystrokes; k++) {
            await view.type(at++);
            void root.offsetHeight;
          }
          return (performance.now() - start) / keystrokes;
        },
        dispose: view.dispose,
      };
    },
    baseline: (root) => bareTextarea(root, text, middle, keystrokes),
  };
}

/** One keystroke through the bare note editor. */
export function typingBenchmark(name: string, size: number, target: number, options: { keystrokes: number; steps: number; rounds: number }) {
  return keystrokeBenchmark(name, size, target, options, (root, text) => {
    const editor = mountEditor(root, text, null, false);
    return {
      type: async (at) => {
        const committed = editor.nextCommit();
        typeLetter(editor.textarea, at);
        await committed;
      },
      dispose: editor.dispose,
    };
  });
}

/** A bare text area of the note's metrics holding `text`, whose input handler only stores the value. */
export function bareTextarea(root: HTMLElement, text: string, middle: number, keystrokes: number): BenchSide {
  const textarea = document.createElement('textarea');
  // The same metrics as the note's text, so both lay out the same lines.
  textarea.className = 'note-text';
  textarea.style.cssText = `--note-font:${noteFontSize}px;--note-line:${noteLine}px;flex:1;resize:none;`;
  textarea.value = text;
  let stored = text;
  textarea.addEventListener('input', () => {
    stored = textarea.value;
  });
  root.append(textarea);
  let at = middle;
  return {
    step: () => {
      const start = performance.now();
      for (let k = 0; k < keystrokes; k++) {
        typeLetter(textarea, at++);
        void root.offsetHeight;
      }
      return (performance.now() - start) / keystrokes + (stored.length > 0 ? 0 : 1);
    },
    dispose: () => textarea.remove(),
  };
}
