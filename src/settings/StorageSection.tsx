import { Folder, HardDrive } from 'lucide-react';
import type { WorkspaceCandidate } from '../records/types';
import type { StorageHealth } from '../store/types';
import { joinClassNames } from '../ui/classNames';
import type { BackupContext } from './backupHandlers';
import { FramedBox, Section, type RunHandler } from './section-layout';
import type { SettingsStore, ShowMessage } from './types';
import { TypedPathField } from './TypedPathField';
import { WorkspaceActions } from './WorkspaceActions';
import type { WorkspaceFields } from './workspaceHandlers';

type BadgeTone = 'green' | 'amber' | 'red';

export const storageHealthLabels: Record<StorageHealth, { text: string; tone: BadgeTone }> = {
  ready: { text: 'Local storage ready', tone: 'green' },
  saving: { text: 'Saving', tone: 'green' },
  'backup-recommended': { text: 'Backup recommended', tone: 'amber' },
  error: { text: 'Storage error', tone: 'red' },
  'migration-required': { text: 'Migration required', tone: 'green' },
  'migration-completed': { text: 'Migration completed', tone: 'green' },
};

const badgeClasses: Record<BadgeTone, string> = {
  green: 'bg-emerald-50 text-emerald-700 dark:bg-emerald-950/50 dark:text-emerald-300',
  amber: 'bg-amber-50 text-amber-700 dark:bg-amber-950/50 dark:text-amber-300',
  red: 'bg-red-50 text-red-700 dark:bg-red-950/50 dark:text-red-300',
};

function hasStorageManager(): boolean {
  return typeof navigator !== 'undefined' && navigator.storage !== undefined;
}

interface StorageSectionProps {
  store: SettingsStore;
  busy: boolean;
  run: RunHandler;
  show: ShowMessage;
  fields: WorkspaceFields;
  typedPath: string;
  onTypedPathChange: (path: string) => void;
  inspection: WorkspaceCandidate | null;
  backupContext: BackupContext;
}

export function StorageSection(props: StorageSectionProps) {
  const { store, busy, run, show, fields, typedPath, inspection } = props;
  const { native, workspaceStatus, storageHealth, lastBackupAt } = store;
  const sandboxed = workspaceStatus?.sandboxed === true;
  const mobile = workspaceStatus?.mobile === true;
  const badge = storageHealthLabels[storageHealth];

  return (
    <Section title="Storage">
      <FramedBox
        icon={HardDrive}
        title={native ? 'Local Workspace folder' : 'IndexedDB browser storage'}
        aside={
          <span className={joinClassNames('rounded-full px-2 py-0.5 text-[11px] font-medium', badgeClasses[badge.tone])}>
            {badge.text}
          </span>
        }
      >
        <p>
          {native
            ? 'Your notes are stored as ordinary Markdown and text files. No account. No cloud. No lock-in.'
            : 'Your notes stay on this device. Create a backup regularly so your workspace can be restored if browser data is cleared.'}
        </p>
        {native && mobile ? (
          <p>
            Your Workspace is in the Files app: On My iPhone/iPad → Harrowmere. Copy notes in or out there; changes made
            in Files appear when you return to Harrowmere.
          </p>
        ) : null}
        {native && !sandboxed && !mobile ? (
          <TypedPathField
            store={store}
            busy={busy}
            run={run}
            fields={fields}
            typedPath={typedPath}
            onTypedPathChange={props.onTypedPathChange}
            inspection={inspection}
          />
        ) : null}
        {lastBackupAt ? <p>Last backup: {new Date(lastBackupAt).toLocaleString()}</p> : null}
        {!native && hasStorageManager() ? (
          <button
            type="button"
            className="font-medium text-blue-600 hover:underline disabled:cursor-not-allowed disabled:opacity-50 dark:text-blue-400"
            disabled={busy}
            onClick={() =>
              run(async () => {
                const result = await store.requestPersistentStorage();
                show(result.message, !result.ok);
              })
            }
          >
            Request persistent browser storage
          </button>
        ) : null}
      </FramedBox>

      {native && !mobile ? (
        <WorkspaceActions store={store} busy={busy} run={run} show={show} fields={fields} backupContext={props.backupContext} />
      ) : null}
      {!native ? (
        <div className="flex items-start gap-3 rounded-xl border border-slate-200 bg-slate-50 p-4 dark:border-slate-700 dark:bg-slate-800/50">
          <Folder size={18} className="mt-0.5 shrink-0 text-slate-400" aria-hidden="true" />
          <div>
            <p className="text-sm font-medium text-slate-700 dark:text-slate-200">
              Desktop Workspace required for the final product
            </p>
            <p className="mt-1 text-xs leading-relaxed text-slate-500 dark:text-slate-400">
              This browser build remains available only for development, recovery, and downloading a backup for desktop
              import.
            </p>
          </div>
        </div>
      ) : null}
    </Section>
  );
}
