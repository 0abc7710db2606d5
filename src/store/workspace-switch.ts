import { errorText } from '../records/refusal';
import type { WorkspaceStatus } from '../records/types';
import { startupWarnings, type StoreCore } from './engine-interface';
import type { HeldText } from './unsaved-keepers';

/** What the user is told after a switch that left texts the old Workspace could not take in recovery copies. */
function keptBehindText(held: HeldText[], workspace: string | null): string | null {
  if (held.length === 0) return null;
  const places = held.map(({ name, kept }) => {
    const where = kept.inWorkspace && workspace !== null ? `${workspace.replace(/\/+$/, '')}/${kept.path}` : kept.path;
    return `${name ?? 'Untitled draft'} in ${where}`;
  });
  return `Some text could not be saved in the Workspace left behind; it is kept in recovery copies: ${places.join('; ')}.`;
}

type SwitchHost = Pick<
  StoreCore,
  'runOnQueue' | 'setState' | 'commitData' | 'state' | 'keepers' | 'backend' | 'reloadNow' | 'setStartupWarnings' | 'ensureSubscribed'
> & {
  /** The outside changes of the Workspace left behind go with it, and so do the writes queued for it. */
  leaveWorkspace(): void;
  /** The old watcher's word on itself goes once the new Workspace is shown. */
  forgetWatchWarning(): void;
};

/** Sends a switch of the Workspace on the queue and takes in the Workspace it answers. */
export function switchWorkspace(core: SwitchHost, send: () => Promise<WorkspaceStatus>): Promise<WorkspaceStatus> {
  return core.runOnQueue(async () => {
    const status = await send();
    // A ready status is shown only with its snapshot: the view rebuilt for it opens today's
    // note under the new Workspace's own Daily location.
    if (status.state !== 'ready') core.setState({ workspaceStatus: status });
    if (status.state === 'ready') {
      // The editors of the Workspace left behind are gone; the copies of what they could not
      // save stay where they are.
      const left = keptBehindText(core.keepers.held(), core.state.workspaceStatus?.path ?? null);
      core.keepers.forgetAll();
      // Writes asked for while the command was out were meant for the Workspace then on screen;
      // they run after this step and must find themselves outdated. Any other answer switched
      // nothing, and those writes still belong where they go.
      core.leaveWorkspace();
      // The time of a backup belongs to the Workspace it was made of.
      core.setState({ lastBackupAt: null });
      try {
        await core.reloadNow();
        core.forgetWatchWarning();
        core.setStartupWarnings(startupWarnings(status));
        if (left !== null) core.setState({ lastError: left });
      } catch (error) {
        // The native side now serves the new Workspace while the page still holds the old
        // one's data; showing that would let the next write carry it into the new Workspace.
        core.commitData(core.backend.fallbackData(), { workspaceStatus: null, storageHealth: 'error', lastError: errorText(error) });
        throw error;
      }
      await core.ensureSubscribed();
    }
    return status;
  });
}
