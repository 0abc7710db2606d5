import type { WorkspaceCandidate } from '../records/types';
import type { WorkspaceStore } from '../store';
import { ChooseWorkspaceScreen } from '../first-run/ChooseWorkspaceScreen';

export interface FirstRunState {
  typedPath: string;
  inspection: WorkspaceCandidate | null;
}

export function Preparing() {
  return (
    <div className="flex h-[100dvh] items-center justify-center bg-slate-50 text-sm text-slate-500 dark:bg-slate-950 dark:text-slate-400">
      Preparing your local workspace…
    </div>
  );
}

/** The Workspace chooser; what is typed there is kept by the root while the chooser comes and goes. */
export function FirstRun({
  store,
  state,
  onChange,
}: {
  store: WorkspaceStore;
  state: FirstRunState;
  onChange: (next: (current: FirstRunState) => FirstRunState) => void;
}) {
  return (
    <ChooseWorkspaceScreen
      store={store}
      typedPath={state.typedPath}
      onTypedPathChange={(path) => onChange((current) => (current.typedPath === path ? current : { typedPath: path, inspection: null }))}
      inspection={state.inspection}
      onInspection={(candidate) => onChange((current) => ({ ...current, inspection: candidate }))}
    />
  );
}
