import { pathKey } from '../paths/workspace-paths';
import type { KeepResult } from '../store/types';
import type { NotesCore } from './notes-state';
import { withLineEnds } from './line-ends';
import { cannotBeSaved } from './tabs';

/** The tab's key among the store's keepers of unsaved text. */
export function keeperKey(path: string): string {
  return `note:${pathKey(path)}`;
}

/**
 * Keeps the tab's text in its recovery copy while no save can take it, replacing the copy as the
 * text changes, and drops the copy once the text is saved or let go. Called wherever a tab may
 * enter or leave such a state (a save's answer, an outside change, a resolved conflict).
 */
export async function followKeeper(core: NotesCore, path: string): Promise<void> {
  const store = core.live.store;
  const tab = core.state.tab(path);
  if (!tab || core.disposed) return;
  if (!cannotBeSaved(tab)) {
    if (tab.keeper) core.state.patchTab(tab.path, { keeper: null });
    await store.dropUnsavedText(keeperKey(tab.path));
    return;
  }
  if (tab.keeper?.content === tab.content && !('error' in tab.keeper)) return;
  const content = tab.content;
  const result = await store.keepUnsavedText(keeperKey(tab.path), tab.path, withLineEnds(content, tab.lineEnds));
  if (core.disposed) return;
  core.state.patchTab(tab.path, { keeper: result.ok ? { content, kept: result.kept } : { content, error: result.error } });
}

/**
 * The native side wrote the copy of `key` again elsewhere, after another program removed or
 * changed it (or could keep it nowhere): the tab names the copy as it is now.
 */
export function followKeptAgain(core: NotesCore, key: string, result: KeepResult): void {
  const tab = core.state.get().tabs.find((candidate) => keeperKey(candidate.path) === key);
  if (!tab?.keeper) return;
  const { content } = tab.keeper;
  core.state.patchTab(tab.path, { keeper: result.ok ? { content, kept: result.kept } : { content, error: result.error } });
}

/** Lets the tab's text go: the user dropped it (the tab closed, the outside version taken). */
export function dropKept(core: NotesCore, path: string): void {
  void core.live.store.dropUnsavedText(keeperKey(path));
}
