import { errorText } from '../records/refusal';
import type { WorkspaceCandidate } from '../records/types';
import { confirmAction } from '../ui/confirmAction';
import { activateCandidate, isDevelopmentRepository } from '../ui/workspace-choice';
import type { WorkspaceStore } from '../store/types';
import { joinClassNames } from '../ui/classNames';

export type FirstRunStore = Pick<
  WorkspaceStore,
  'workspaceStatus' | 'lastError' | 'chooseWorkspace' | 'inspectWorkspace' | 'activateWorkspace' | 'returnToDefaultWorkspace'
>;

export interface ChooseWorkspaceScreenProps {
  store: FirstRunStore;
  typedPath: string;
  onTypedPathChange: (path: string) => void;
  inspection: WorkspaceCandidate | null;
  onInspection: (candidate: WorkspaceCandidate) => void;
}

const pathHint =
  'Paste an existing Harrowmere Workspace, a folder of Markdown notes, an empty folder, or a new folder path. Folders that already contain files require confirmation; development repositories are rejected.';

// The desktop program answers window.alert with a native message box that does not wait, so the
// handlers never depend on it returning.
function showAlert(message: string): void {
  window.alert(message);
}

/** A refused folder is raised as an error object so that its own message reaches the alert. */
async function activateOrRaise(store: FirstRunStore, candidate: WorkspaceCandidate): Promise<void> {
  const activation = await activateCandidate(candidate, store.activateWorkspace);
  if (activation.outcome === 'refused') throw new Error(activation.message);
}

export async function chooseAndActivateWorkspace(store: FirstRunStore): Promise<void> {
  try {
    const candidate = await store.chooseWorkspace();
    if (!candidate) return;
    await activateOrRaise(store, candidate);
  } catch (failure) {
    showAlert(errorText(failure, 'The Workspace could not be opened.', 'hidden'));
  }
}

export async function activateTypedPath(store: FirstRunStore, typedPath: string): Promise<void> {
  try {
    const candidate = await store.inspectWorkspace(typedPath.trim());
    await activateOrRaise(store, candidate);
  } catch (failure) {
    showAlert(errorText(failure, 'The Workspace path could not be used.', 'hidden'));
  }
}

export async function inspectTypedPathOnFirstRun(
  store: FirstRunStore,
  typedPath: string,
  onInspection: (candidate: WorkspaceCandidate) => void,
): Promise<void> {
  try {
    onInspection(await store.inspectWorkspace(typedPath.trim()));
  } catch (failure) {
    showAlert(errorText(failure));
  }
}

export async function chooseDefaultWorkspace(store: FirstRunStore): Promise<void> {
  try {
    const status = await store.returnToDefaultWorkspace(false);
    if (status.state !== 'needs-confirmation') return;
    if (await confirmAction(status.message || 'Initialize the default folder?')) {
      await store.returnToDefaultWorkspace(true);
    }
  } catch (failure) {
    showAlert(errorText(failure));
  }
}

export function ChooseWorkspaceScreen({
  store,
  typedPath,
  onTypedPathChange,
  inspection,
  onInspection,
}: ChooseWorkspaceScreenProps) {
  const status = store.workspaceStatus;
  // Without a status, start-up itself failed; what failed is said here, or a user may take the
  // Workspace for lost and choose another folder.
  const startupError = status === null ? store.lastError : null;
  const canType = !status?.sandboxed && !status?.mobile;
  const rejected = inspection !== null && isDevelopmentRepository(inspection);

  return (
    <main className="flex min-h-[100dvh] items-center justify-center bg-slate-50 p-6 dark:bg-slate-950">
      <section className="w-full max-w-lg rounded-2xl border border-slate-200 bg-white p-8 shadow-2xl dark:border-slate-800 dark:bg-slate-900">
        <p className="text-[11px] font-semibold uppercase tracking-[0.16em] text-blue-600 dark:text-blue-400">
          {status?.path || startupError ? 'Workspace recovery' : 'Welcome to Harrowmere'}
        </p>
        <h1 className="mt-2 text-2xl font-semibold text-slate-900 dark:text-slate-100">Choose a local Workspace</h1>
        <p className="mt-3 text-sm leading-relaxed text-slate-600 dark:text-slate-400">
          {status?.message || startupError || 'Harrowmere needs a Workspace folder before it can open.'}
        </p>

        {canType ? (
          <div className="mt-6">
            <label htmlFor="workspace-path" className="text-xs font-medium text-slate-700 dark:text-slate-300">
              Workspace path
            </label>
            <div className="mt-1.5 flex">
              <input
                id="workspace-path"
                type="text"
                className="settings-input"
                value={typedPath}
                spellCheck={false}
                autoComplete="off"
                onChange={(event) => onTypedPathChange(event.target.value)}
              />
            </div>
            <p className="mt-2 text-xs leading-relaxed text-slate-500">{pathHint}</p>
          </div>
        ) : null}

        {inspection ? (
          <div
            role="status"
            className={joinClassNames(
              'mt-4 rounded-lg border px-3 py-2 text-xs leading-relaxed',
              rejected
                ? 'border-red-200 bg-red-50 text-red-700 dark:border-red-900 dark:bg-red-950/40 dark:text-red-300'
                : 'border-blue-200 bg-blue-50 text-blue-700 dark:border-blue-900 dark:bg-blue-950/40 dark:text-blue-300',
            )}
          >
            {inspection.message}
          </div>
        ) : null}

        <div className="mt-6 flex flex-wrap gap-2">
          {!status?.mobile ? (
            <button type="button" className="primary-button" onClick={() => void chooseAndActivateWorkspace(store)}>
              Choose Workspace
            </button>
          ) : null}
          {canType ? (
            <>
              <button type="button" className="quiet-button h-9 px-3" onClick={() => void activateTypedPath(store, typedPath)}>
                Use typed path
              </button>
              <button
                type="button"
                className="quiet-button h-9 px-3"
                onClick={() => void inspectTypedPathOnFirstRun(store, typedPath, onInspection)}
              >
                Inspect path
              </button>
              <button type="button" className="quiet-button h-9 px-3" onClick={() => void chooseDefaultWorkspace(store)}>
                Choose Default Workspace
              </button>
            </>
          ) : null}
        </div>

        <p className="mt-6 border-t border-slate-100 pt-4 text-[11px] leading-relaxed text-slate-400 dark:border-slate-800 dark:text-slate-500">
          No note content is stored in a server or account. Existing folders are never initialized without
          confirmation.
        </p>
      </section>
    </main>
  );
}
