import { errorText, Refusal, refusalCode } from '../records/refusal';
import type { WorkspaceCandidate, WorkspaceStatus } from '../records/types';
import { confirmAction, nonEmptyFolderQuestion } from './confirmAction';

/** What became of a folder the user picked or typed. */
export type CandidateActivation =
  /** A development repository: it is never made note storage. */
  | { outcome: 'refused'; message: string }
  /** The folder already holds files and the user did not agree to use it. */
  | { outcome: 'declined' }
  | { outcome: 'activated'; status: WorkspaceStatus };

export type ActivateWorkspace = (path: string, allowNonEmpty: boolean) => Promise<WorkspaceStatus>;

export function isDevelopmentRepository(candidate: WorkspaceCandidate): boolean {
  return candidate.classification === 'development-repository';
}

/**
 * Opens an inspected folder as the Workspace, the one way the first-run screen and Settings
 * both do it: a development repository is refused, a folder that holds files is asked about
 * first, and only then is it activated. A failed activation is raised to the caller.
 */
export async function activateCandidate(
  candidate: WorkspaceCandidate,
  activate: ActivateWorkspace,
): Promise<CandidateActivation> {
  if (isDevelopmentRepository(candidate)) {
    return { outcome: 'refused', message: candidate.message || 'Development repositories cannot be used as note storage.' };
  }
  if (candidate.requiresConfirmation && !(await confirmAction(nonEmptyFolderQuestion))) return { outcome: 'declined' };
  try {
    return { outcome: 'activated', status: await activate(candidate.path, true) };
  } catch (failure) {
    // A folder that is a Workspace yet will not open has a reason the user can act on (a file
    // of it that cannot be read names itself); a coded refusal keeps the caller's fixed text.
    if (!(failure instanceof Refusal) || refusalCode(failure) !== null) throw failure;
    throw new Error(errorText(failure, 'The Workspace could not be opened.', 'appended'));
  }
}
