import { useEffect } from 'react';
import type { NotesCore } from './notes-state';
import { remapPaths } from './folder-moves';
import { openNotePaths } from './outside-changes';
import { flushTabs, unsavedTexts } from './saving';
import { followKeptAgain } from './keeping';
import { markSavesIdle } from './saves-idle-mark';

/**
 * The store asks the open tabs to save, to follow moved folders, for their unsaved text and for
 * their paths; when the view goes, its timers go with it.
 */
export function useStoreRegistration(core: NotesCore): void {
  useEffect(() => {
    const current = core.live.store;
    core.disposed = false;
    current.registerFlush('workspace-tabs', (purpose) =>
      flushTabs(core, purpose === 'close' ? 'named' : purpose === 'switch' ? 'switch' : 'all'),
    );
    current.registerPathRemap('workspace-tabs', (from, to) => remapPaths(core, from, to));
    current.registerUnsavedCheck('workspace-tabs', () => unsavedTexts(core));
    current.registerOpenPaths('workspace-tabs', () => openNotePaths(core));
    const unwatchKept = current.watchKeptAgain((key, result) => followKeptAgain(core, key, result));
    const unmark = markSavesIdle(core);
    return () => {
      core.disposed = true;
      unmark();
      unwatchKept();
      current.registerFlush('workspace-tabs', null);
      current.registerPathRemap('workspace-tabs', null);
      current.registerUnsavedCheck('workspace-tabs', null);
      current.registerOpenPaths('workspace-tabs', null);
      for (const timers of [core.saveTimers, core.inkTimers]) {
        for (const timer of timers.values()) clearTimeout(timer);
        timers.clear();
      }
      for (const retry of core.retries.values()) clearTimeout(retry.timer);
      core.retries.clear();
    };
  }, [core]);
}
