import type { ClipboardEvent } from 'react';
import { findEdit } from './textEdits';

const byteOrderMarks = /^\uFEFF+/;

/**
 * A note must not begin with U+FEFF: it is invisible, and a file that starts with it reads
 * back as byte-order-marked and can no longer be saved. Pasted text loses its own leading
 * marks, which also keeps them from landing at the note's start.
 */
export function pasteWithoutMark(event: ClipboardEvent<HTMLTextAreaElement>) {
  const pasted = event.clipboardData.getData('text/plain');
  if (event.currentTarget.readOnly || !byteOrderMarks.test(pasted)) return;
  event.preventDefault();
  const textarea = event.currentTarget;
  const text = pasted.replace(byteOrderMarks, '');
  const { selectionStart, selectionEnd } = textarea;
  if (text === '' && selectionStart === selectionEnd) return;
  // Inserted as typing is, so the browser's own undo takes it back like any paste.
  if (document.execCommand('insertText', false, text)) return;
  textarea.setRangeText(text, selectionStart, selectionEnd, 'end');
  textarea.dispatchEvent(new Event('input', { bubbles: true }));
}

/**
 * Dropped text is pasted text too: it loses its leading marks. The engine has inserted it
 * already, and selected it; where it selected nothing, the edit is found by comparison.
 */
export function dropWithoutMark(textarea: HTMLTextAreaElement, before: string) {
  const after = textarea.value;
  let { selectionStart: start, selectionEnd: end } = textarea;
  if (start === end) {
    const edit = findEdit(before, after);
    start = edit.at;
    end = edit.afterEnd;
  }
  const marks = byteOrderMarks.exec(after.slice(start, end));
  if (!marks) return;
  textarea.setRangeText('', start, start + marks[0].length, 'preserve');
  textarea.setSelectionRange(start, end - marks[0].length);
}
