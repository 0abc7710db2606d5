import { activeOf, useNotes, type NotesCore } from './notes-state';
import type { NoteTab } from './tabs';

export function SaveStateLabel({ state }: { state: NoteTab['saveState'] | 'paused' }) {
  // Paused by an outside change: no save runs until the conflict is resolved.
  if (state === 'paused') return <span className="text-xs text-red-600 dark:text-red-400">Not saved</span>;
  if (state === 'saving') return <span className="text-xs text-slate-400">Saving…</span>;
  if (state === 'saved') return <span className="text-xs text-emerald-600 dark:text-emerald-400">Saved</span>;
  if (state === 'failed') return <span className="text-xs text-red-600 dark:text-red-400">Save failed</span>;
  return null;
}

/** The active tab's save state, apart from the header so that a change of it renders this alone. */
export function ActiveSaveState({ core }: { core: NotesCore }) {
  const state = useNotes(core.state, (screen) => {
    const tab = activeOf(screen);
    return tab?.conflict ? 'paused' : (tab?.saveState ?? 'idle');
  });
  return <SaveStateLabel state={state} />;
}
