import type { NotesCore } from './notes-state';

function isTextField(element: Element | null): boolean {
  if (!(element instanceof HTMLElement)) return false;
  if (element instanceof HTMLTextAreaElement || element.isContentEditable) return true;
  if (!(element instanceof HTMLInputElement)) return false;
  return !['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range', 'reset', 'submit'].includes(element.type);
}

/**
 * After an action that shows a note (a new draft, another tab, a note opened from the tree, the
 * search or the Calendar), the next keys go into its text. Not when the focus has since gone to
 * another field, or a dialog is up: the user is typing there.
 */
export function focusEditorSoon(core: NotesCore, before: Element | null = document.activeElement): void {
  // After the render that shows the note (it follows the state change in the same turn); not on
  // the next frame, which a busy page can hold back while keys are already arriving.
  setTimeout(() => {
    if (core.disposed) return;
    const textarea = core.textarea.current;
    if (!textarea || !textarea.isConnected) return;
    const now = document.activeElement;
    if (now === textarea) return;
    if (now !== before && isTextField(now)) return;
    if (document.querySelector('[aria-modal="true"]')) return;
    const tab = core.state.activeTab();
    textarea.focus({ preventScroll: true });
    // Focusing may move the caret; the tab's own place in its text comes back.
    if (tab) textarea.setSelectionRange(tab.cursorStart, tab.cursorEnd);
  }, 0);
}

/** `focusEditorSoon` once `work` has ended, judged against where the focus was when it began. */
export function focusEditorAfter(core: NotesCore, work: Promise<unknown>): void {
  const before = document.activeElement;
  void work.finally(() => focusEditorSoon(core, before));
}
