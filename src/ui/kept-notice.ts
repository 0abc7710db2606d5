import type { KeptText } from '../records/types';

/**
 * What an editor tells of its text that cannot be saved: where its recovery copy is, or that
 * there is none; null when nothing keeps such texts (a browser) or nothing is kept.
 */
export function keptNotice(keeper: { kept: KeptText | null } | { error: string } | null): string | null {
  if (keeper === null) return null;
  if ('error' in keeper) return `Your text is not kept anywhere else: ${keeper.error}`;
  if (keeper.kept === null) return null;
  if (keeper.kept.inWorkspace) return `Until it is saved, your text is kept in ${keeper.kept.path}.`;
  return `The Workspace could not take a recovery copy, so until it is saved your text is kept in ${keeper.kept.path}.`;
}
