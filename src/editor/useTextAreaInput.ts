import { useLayoutEffect, type MutableRefObject } from 'react';
import { dropWithoutMark } from './pasted-text';

/** What typing sends to the text area between its keydown and keyup. */
const typingEvents = ['keypress', 'textInput', 'input'];

/** Whether the key would change the text of a text area that took it. */
function editsText(event: KeyboardEvent): boolean {
  if (event.isComposing || event.ctrlKey || event.metaKey || event.altKey) return false;
  return event.key.length === 1 || event.key === 'Enter' || event.key === 'Backspace' || event.key === 'Delete';
}

/**
 * Takes the text area's edits into `shown` and hands them to `onInput`, measuring the text once
 * per frame of them, and tells `onRefusedInput` of input a read-only text area drops.
 */
export function useTextAreaInput(
  ownTextarea: MutableRefObject<HTMLTextAreaElement | null>,
  shown: MutableRefObject<string>,
  measure: () => void,
  onInput: (value: string) => void,
  onRefusedInput: () => void,
): void {
  // The text area's edits are taken by listeners of its own: React's change event would read
  // and compare the whole text once more on every key.
  useLayoutEffect(() => {
    const textarea = ownTextarea.current!;
    // A run of keys within one frame is measured once, right before the frame is laid out:
    // reading the height lays out the text area's text, which the frame does anyway.
    let frame = 0;
    const measureInFrame = () => {
      frame = 0;
      measure();
    };
    const edited = (event: Event) => {
      if ((event as InputEvent).inputType === 'insertFromDrop') dropWithoutMark(textarea, shown.current);
      const value = textarea.value;
      if (value === shown.current) return;
      shown.current = value;
      if (frame === 0) frame = requestAnimationFrame(measureInFrame);
      onInput(value);
    };
    // The text events of typing end here. Nothing above the editor listens to them, and passing
    // each one up costs a walk of the whole page's component tree per key. Keyup still goes up
    // with the selection's changes, and so does the keydown of a shortcut (a modifier held, or a
    // named key such as F2 or Escape); a character's keydown ends here.
    const keep = (event: Event) => event.stopPropagation();
    const keepCharacter = (event: KeyboardEvent) => {
      if (event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey) event.stopPropagation();
    };
    // A read-only text area drops such input without a sign: the host says why.
    const refused = (event: Event) => {
      if (!textarea.readOnly || (event instanceof KeyboardEvent && !editsText(event))) return;
      onRefusedInput();
    };
    const refusable = ['keydown', 'paste', 'cut', 'drop'];
    for (const type of refusable) textarea.addEventListener(type, refused);
    textarea.addEventListener('keydown', keepCharacter);
    textarea.addEventListener('input', edited);
    // Browsers send change only after input, with nothing new; a scripted change brings the text.
    textarea.addEventListener('change', edited);
    for (const type of typingEvents) textarea.addEventListener(type, keep);
    return () => {
      cancelAnimationFrame(frame);
      for (const type of refusable) textarea.removeEventListener(type, refused);
      textarea.removeEventListener('keydown', keepCharacter);
      for (const type of typingEvents) textarea.removeEventListener(type, keep);
      textarea.removeEventListener('input', edited);
      textarea.removeEventListener('change', edited);
    };
  }, [ownTextarea, shown, measure, onInput, onRefusedInput]);
}
