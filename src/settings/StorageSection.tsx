import { Folder, FolderOpen, HardDrive, Upload } from 'lucide-react';
import type { WorkspaceCandidate } from '../records/types';
import type { StorageHealth } from '../store/types';
import { joinClassNames } from '../ui/classNames';
import { importBrowserData, type BackupContext } from './backupHandlers';
import { ActionButton, FramedBox, Section, type RunHandler } from './section-layout';
import type { SettingsStore, ShowMessage } from './types';
import {
  changeWorkspaceFromSettings,
  defaultWorkspacePath,
  inspectTypedPathInSettings,
  openTypedPath,
  openWorkspaceFolder,
  switchToDefaultWorkspace,
  type WorkspaceFields,
} from './workspaceHandlers';
import { WrappingPath } from '../ui/PathText';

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
          <div className="space-y-2 pt-1">
            <label htmlFor="settings-workspace-path" className="block font-medium text-slate-600 dark:text-slate-300">
              Current Workspace path
            </label>
            <input
              id="settings-workspace-path"
              type="text"
              className="settings-input w-full font-mono text-xs"
              spellCheck={false}
              autoComplete="off"
              value={typedPath}
              onChange={(event) => props.onTypedPathChange(event.target.value)}
            />
            {inspection?.message ? (
              <p
                className={
                  inspection.classification === 'development-repository'
                    ? 'text-red-600 dark:text-red-400'
                    : 'text-slate-500 dark:text-slate-400'
                }
              >
                {inspection.message}
              </p>
            ) : null}
            <div className="flex flex-wrap gap-2">
              <button
                type="button"
                className="quiet-button disabled:cursor-not-allowed disabled:opacity-50"
                disabled={busy}
                onClick={() => run(() => inspectTypedPathInSettings(store, typedPath, fields))}
              >
                Inspect path
              </button>
              <button
                type="button"
                className="quiet-button disabled:cursor-not-allowed disabled:opacity-50"
                disabled={busy}
                onClick={() => run(() => openTypedPath(store, typedPath, inspection, fields))}
              >
                Use typed path
              </button>
            </div>
          </div>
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
        <div className="grid gap-2 sm:grid-cols-2">
          <ActionButton
            icon={FolderOpen}
            title="Choose / Change Workspace"
            detail="Select a local folder"
            disabled={busy}
            onClick={() => run(() => changeWorkspaceFromSettings(store, fields))}
          />
          <ActionButton
            icon={Folder}
            title="Open Workspace Folder"
            detail="Show in Explorer or Finder"
            disabled={busy}
            onClick={() => run(() => openWorkspaceFolder(store, show))}
          />
          {!sandboxed ? (
            <ActionButton
              icon={HardDrive}
              title="Choose Default Workspace"
              detail={<WrappingPath path={defaultWorkspacePath(workspaceStatus)} />}
              disabled={busy}
              onClick={() => run(() => switchToDefaultWorkspace(store, workspaceStatus, show))}
            />
          ) : null}
          <ActionButton
            icon={Upload}
            title="Import browser data"
            detail="Explicit, verified migration"
            disabled={busy}
            onClick={() => run(() => importBrowserData(props.backupContext))}
          />
        </div>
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
