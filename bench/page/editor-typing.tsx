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

/** One keystroke in the middle of a note of `size` characters, until committed and laid out. */
export function typingBenchmark(
  name: string,
  size: number,
  target: number,
  // A step can hold several keystrokes: one is below the page clock's resolution in a short note.
  { keystrokes, steps, rounds }: { keystrokes: number; steps: number; rounds: number },
): PageBenchmark {
  const text = makeNote(size);
  const middle = Math.floor(size / 2);
  return {
    name,
    target,
    steps,
    rounds,
    ours: (root): BenchSide => {
      const editor = mountEditor(root, text, null, false);
      let at = middle;
      return {
        step: async () => {
          const start = performance.now();
          for (let k = 0; k < keystrokes; k++) {
            const committed = editor.nextCommit();
            typeLetter(editor.textarea, at++);
            await committed;
            void root.offsetHeight;
          }
          return (performance.now() - start) / keystrokes;
        },
        dispose: editor.dispose,
      };
    },
    baseline: (root) => bareTextarea(root, text, middle, keystrokes),
  };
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
