import type { NotesCore } from './notes-state';

declare global {
  interface Window {
    __harrowmereSavesIdle?: () => boolean;
  }
}

/**
 * A mark the end-to-end tests read: true when no autosave of a text or a drawing waits, no failed
 * save waits for its next try and no write is out. A test that checks that nothing was written
 * waits for it, the moment such a write would have had its answer, and then looks once.
 * Returns what takes the mark away again.
 */
export function markSavesIdle(core: NotesCore): () => void {
  window.__harrowmereSavesIdle = () =>
    core.saveTimers.size === 0 &&
    core.inkTimers.size === 0 &&
    ![...core.retries.values()].some((retry) => retry.timer !== undefined) &&
    !core.chain.busy;
  return () => {
    delete window.__harrowmereSavesIdle;
  };
}
