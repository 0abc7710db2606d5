import { joinClassNames } from '../ui/classNames';
import type { BackupContext } from './backupHandlers';
import { ConflictPanel } from './BackupSection';
import type { RunHandler } from './section-layout';
import type { PendingBackupMerge } from './types';

export interface MessageLine {
  text: string;
  error: boolean;
}

/** The dialog's footer: the last handler's answer, and a merge waiting for its rule. */
export function SettingsAnswers({
  message,
  pending,
  busy,
  run,
  context,
  onCancelMerge,
  closeWaits,
}: {
  message: MessageLine | null;
  pending: PendingBackupMerge | null;
  busy: boolean;
  run: RunHandler;
  context: BackupContext;
  onCancelMerge: () => void;
  /** The window was asked to close while the work under way runs. */
  closeWaits: boolean;
}) {
  return (
    <footer data-settings-answers className="shrink-0 border-t border-slate-200 px-6 py-3 dark:border-slate-800">
      <div className="min-h-[2.25rem]">
        {message ? (
          <p
            role="status"
            className={joinClassNames(
              'rounded-lg px-3 py-2 text-sm',
              message.error
                ? 'bg-red-50 text-red-700 dark:bg-red-950/50 dark:text-red-300'
                : 'bg-emerald-50 text-emerald-700 dark:bg-emerald-950/50 dark:text-emerald-300',
            )}
          >
            {message.text}
          </p>
        ) : null}
        {closeWaits ? (
          <p aria-live="polite" className="mt-2 px-3 text-sm text-slate-600 dark:text-slate-300">
            Harrowmere closes once this has finished.
          </p>
        ) : null}
      </div>

      {pending ? (
        <div className="max-h-[40vh] overflow-y-auto">
          <ConflictPanel pending={pending} busy={busy} context={context} run={run} onCancel={onCancelMerge} />
        </div>
      ) : null}
    </footer>
  );
}
