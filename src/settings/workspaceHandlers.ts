import { errorText } from '../records/refusal';
import type { DailyConfig, WorkspaceCandidate, WorkspaceStatus } from '../records/types';
import { describeDailyLocation } from '../paths/calendar-dates';
import { confirmAction } from '../ui/confirmAction';
import { activateCandidate, isDevelopmentRepository } from '../ui/workspace-choice';
import type { SettingsStore, ShowMessage } from './types';

export type WorkspaceOperations = Pick<
  SettingsStore,
  | 'chooseWorkspace'
  | 'inspectWorkspace'
  | 'activateWorkspace'
  | 'returnToDefaultWorkspace'
  | 'openWorkspaceFolder'
  | 'setDailyConfig'
>;

/** What the Workspace handlers change in the dialog besides its message line. */
export interface WorkspaceFields {
  show: ShowMessage;
  setInspection(candidate: WorkspaceCandidate | null): void;
  setTypedPath(path: string): void;
  /** Lets the name field follow the Workspace's name again, dropping an unsaved edit. */
  resetName(): void;
  /** The path field shows the active Workspace again: the folder just chosen was not opened. */
  showActivePath(): void;
}

const defaultPathFallback = 'Documents/Harrowmere';

/** The default Workspace as the dialog names it. */
export function defaultWorkspacePath(status: WorkspaceStatus | null): string {
  return status?.defaultPath || defaultPathFallback;
}

export async function changeWorkspaceFromSettings(ops: WorkspaceOperations, fields: WorkspaceFields): Promise<void> {
  try {
    const candidate = await ops.chooseWorkspace();
    if (!candidate) return;
    fields.setInspection(candidate);
    fields.setTypedPath(candidate.path);
    const activation = await activateCandidate(candidate, ops.activateWorkspace);
    if (activation.outcome !== 'activated') {
      fields.showActivePath();
      if (activation.outcome === 'refused') fields.show(activation.message, true);
      return;
    }
    fields.resetName();
    fields.show('Workspace changed. The previous Workspace remains intact.');
  } catch (failure) {
    fields.showActivePath();
    fields.show(errorText(failure, 'The Workspace could not be changed.', 'hidden'), true);
  }
}

export async function inspectTypedPathInSettings(
  ops: WorkspaceOperations,
  typedPath: string,
  fields: WorkspaceFields,
): Promise<void> {
  try {
    const candidate = await ops.inspectWorkspace(typedPath.trim());
    fields.setInspection(candidate);
    if (candidate.message) fields.show(candidate.message, isDevelopmentRepository(candidate));
  } catch (failure) {
    fields.setInspection(null);
    fields.show(errorText(failure, 'The Workspace path could not be inspected.', 'hidden'), true);
  }
}

export async function openTypedPath(
  ops: WorkspaceOperations,
  typedPath: string,
  lastInspection: WorkspaceCandidate | null,
  fields: WorkspaceFields,
): Promise<void> {
  try {
    const path = typedPath.trim();
    const candidate =
      lastInspection && lastInspection.path === path ? lastInspection : await ops.inspectWorkspace(path);
    fields.setInspection(candidate);
    // An activation that ran may have initialized the folder, whatever it answered: what the
    // inspection said of it before (empty, not yet a Workspace) no longer holds.
    const activate: typeof ops.activateWorkspace = (...args) => {
      fields.setInspection(null);
      return ops.activateWorkspace(...args);
    };
    const activation = await activateCandidate(candidate, activate);
    if (activation.outcome === 'refused') fields.show(activation.message, true);
    if (activation.outcome !== 'activated') return;
    const { status } = activation;
    if (status.state !== 'ready') {
      fields.show(status.message || 'The Workspace could not be opened.', true);
      return;
    }
    fields.setTypedPath(status.path || candidate.path);
    fields.show(
      candidate.validWorkspace
        ? 'Existing Harrowmere Workspace opened without reset or migration.'
        : 'Workspace initialized. Existing unrelated files were left untouched.',
    );
  } catch (failure) {
    fields.show(errorText(failure, 'The Workspace could not be opened.', 'hidden'), true);
  }
}

export async function switchToDefaultWorkspace(
  ops: WorkspaceOperations,
  status: WorkspaceStatus | null,
  show: ShowMessage,
): Promise<void> {
  try {
    if (status && !status.isDefault) {
      const question = `Switch to ${defaultWorkspacePath(status)}? The current Workspace will not be moved or deleted.`;
      if (!(await confirmAction(question))) return;
    }
    let answer = await ops.returnToDefaultWorkspace(false);
    if (answer.state === 'needs-confirmation') {
      if (!(await confirmAction(answer.message || 'Initialize the non-empty default folder as a Harrowmere Workspace?'))) {
        return;
      }
      answer = await ops.returnToDefaultWorkspace(true);
    }
    // A default folder that is missing or unreadable switched nothing; saying it opened would be false.
    if (answer.state !== 'ready') {
      show(answer.message || 'The default Workspace could not be opened.', true);
      return;
    }
    show('Default Workspace opened. The previous Workspace remains intact.');
  } catch (failure) {
    show(errorText(failure), true);
  }
}

export async function openWorkspaceFolder(ops: WorkspaceOperations, show: ShowMessage): Promise<void> {
  try {
    await ops.openWorkspaceFolder();
  } catch (failure) {
    show(errorText(failure), true);
  }
}

/** The folder as the Daily setting stores it: "/"-separated, without outer slashes. */
export function dailyFolderFromField(text: string): string {
  return text.trim().replace(/\\/g, '/').replace(/^\/+|\/+$/g, '');
}

export function dailyLocationChanged(fieldText: string, layout: string, current: DailyConfig): boolean {
  return dailyFolderFromField(fieldText) !== current.folder || layout !== current.layout;
}

export async function saveDailyLocation(
  ops: Pick<WorkspaceOperations, 'setDailyConfig'>,
  fieldText: string,
  layout: string,
  show: ShowMessage,
): Promise<void> {
  try {
    const folder = dailyFolderFromField(fieldText);
    const where = describeDailyLocation({ folder, layout });
    if (!(await confirmAction(`Daily notes will be read from and saved to ${where}. Existing Daily files are not moved. Continue?`))) {
      return;
    }
    await ops.setDailyConfig(folder, layout);
    show('Daily location saved. Existing files were not moved.');
  } catch (failure) {
    show(errorText(failure), true);
  }
}
