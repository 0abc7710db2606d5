import type { WorkspaceCandidate } from '../records/types';
import type { RunHandler } from './section-layout';
import type { SettingsStore } from './types';
import { inspectTypedPathInSettings, openTypedPath, type WorkspaceFields } from './workspaceHandlers';

/** The Workspace's folder path, to be typed over with another one, inspected and opened. */
export function TypedPathField({
  store,
  busy,
  run,
  fields,
  typedPath,
  onTypedPathChange,
  inspection,
}: {
  store: SettingsStore;
  busy: boolean;
  run: RunHandler;
  fields: WorkspaceFields;
  typedPath: string;
  onTypedPathChange: (path: string) => void;
  inspection: WorkspaceCandidate | null;
}) {
  return (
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
        onChange={(event) => onTypedPathChange(event.target.value)}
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
  );
}
