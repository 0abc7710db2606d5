// This engine binds no key to undo and redo in text fields. A key that the page's own code
// has not taken (the note editor keeps a history of its own) becomes the engine's editing
// command, as in any other desktop text field.
(() => {
  'use strict';
  const textInputTypes = new Set(['text', 'search', 'url', 'tel', 'email', 'password', 'number']);

  function editable(target) {
    if (target instanceof HTMLTextAreaElement) return !target.readOnly && !target.disabled;
    if (target instanceof HTMLInputElement) return textInputTypes.has(target.type) && !target.readOnly && !target.disabled;
    return target instanceof HTMLElement && target.isContentEditable;
  }

  function commandFor(event) {
    if (!event.ctrlKey || event.altKey || event.metaKey || event.isComposing) return null;
    const key = event.key.toLowerCase();
    if (key === 'z') return event.shiftKey ? 'redo' : 'undo';
    if (key === 'y' && !event.shiftKey) return 'redo';
    return null;
  }

  // Bubbling phase on the window: every handler of the page has had its turn.
  window.addEventListener('keydown', (event) => {
    if (event.defaultPrevented) return;
    const command = commandFor(event);
    if (!command || !editable(event.target)) return;
    event.preventDefault();
    document.execCommand(command);
  });
})();
