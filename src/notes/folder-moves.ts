import { remapPathKeys, remapPathPrefix } from '../paths/workspace-paths';
import { setActiveTab, type NotesCore } from './notes-state';
import { scheduleInkSave, scheduleSave } from './saving';
import { remapTabPaths } from './tabs';

/** A folder moved: every tab below it, with its timers, history and writes in line, goes along. */
export function remapPaths(core: NotesCore, from: string, to: string): void {
  const { state } = core;
  state.updateTabs((list) => remapTabPaths(list, from, to));
  const stacks: Map<string, unknown>[] = [core.textHistory.undo, core.textHistory.redo, core.inkHistory.undo, core.inkHistory.redo];
  for (const stack of stacks) remapPathKeys(stack, from, to);
  core.chain.remap(from, to);
  for (const followed of core.followed) followed.path = remapPathPrefix(followed.path, from, to) ?? followed.path;
  for (const timers of [core.saveTimers, core.inkTimers]) {
    for (const [key, timer] of [...timers.entries()]) {
      const next = remapPathPrefix(key, from, to);
      if (next === null || next === key) continue;
      clearTimeout(timer);
      timers.delete(key);
      if (timers === core.saveTimers) scheduleSave(core, next);
      else {
        const tab = state.tab(next);
        if (tab?.ink) scheduleInkSave(core, next, tab.ink.strokes);
      }
    }
  }
  const kept = state.get().importUndo;
  const keptPath = kept ? remapPathPrefix(kept.path, from, to) : null;
  if (kept && keptPath !== null) state.set({ importUndo: { ...kept, path: keptPath } });
  const active = state.get().activePath;
  const mapped = active === null ? null : remapPathPrefix(active, from, to);
  if (mapped !== null) setActiveTab(core, mapped);
  state.set({ renameField: null });
}
