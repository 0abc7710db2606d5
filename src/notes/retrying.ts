import { pathKey } from '../paths/workspace-paths';
import type { OperationResult } from '../store/types';
import type { NotesCore } from './notes-state';
import { saveTab } from './saving';
import { isDirty } from './tabs';

// A save that failed for a reason that may pass (a full disk, a drive gone a moment) is tried
// again without the user typing: on a back-off, and at once when the Workspace changes.

const firstRetryDelaysMs = [1000, 2000, 4000, 8000];
const steadyRetryMs = 10_000;
/**
 * A swap that keeps failing leaves the text of each try in the recovery folder: after some
 * minutes of failures, tries come seldom (a change in the Workspace still brings one at once).
 */
const steadyRetries = 30;
const lateRetryMs = 60_000;

function retryDelay(attempt: number): number {
  if (attempt <= firstRetryDelaysMs.length) return firstRetryDelaysMs[attempt - 1];
  return attempt <= steadyRetries ? steadyRetryMs : lateRetryMs;
}

/**
 * A refusal of the text itself (one that begins with a byte-order mark) or of the file there (not
 * plain UTF-8) fails again however often it is sent; the file changing is reported on its own.
 * Anything else (a full disk, a drive gone) may pass a moment later.
 */
export function mayRetry(result: OperationResult, text: string): boolean {
  if (result.ok || text.startsWith('\uFEFF')) return false;
  return result.kind !== 'invalid-data';
}

/**
 * A save that failed (a full disk, a drive gone a moment) is tried again, sooner at first and
 * then every few seconds, until it goes through or the tab changes state; typing saves anyway.
 */
export function scheduleRetry(core: NotesCore, path: string): void {
  const key = pathKey(path);
  const previous = core.retries.get(key);
  if (previous) clearTimeout(previous.timer);
  const attempt = (previous?.attempt ?? 0) + 1;
  const delay = retryDelay(attempt);
  const timer = setTimeout(() => {
    const retry = core.retries.get(key);
    if (retry?.timer !== timer) return;
    retry.timer = undefined;
    const tab = core.state.tab(path);
    if (!tab || tab.saveState !== 'failed' || !isDirty(tab) || tab.conflict) return;
    void saveTab(core, tab.path);
  }, delay);
  core.retries.set(key, { attempt, timer });
}

/** The Workspace changed (a file came or went, space may be free again): failed saves are tried at once. */
export function retryFailedSaves(core: NotesCore): void {
  for (const tab of core.state.get().tabs) {
    const retry = core.retries.get(pathKey(tab.path));
    if (!retry || retry.timer === undefined || tab.saveState !== 'failed' || tab.conflict) continue;
    clearTimeout(retry.timer);
    retry.timer = undefined;
    void saveTab(core, tab.path);
  }
}

/** A save of the path is starting anyway: the waiting try is not needed. */
export function pauseRetry(core: NotesCore, path: string): void {
  const retry = core.retries.get(pathKey(path));
  if (retry?.timer === undefined) return;
  clearTimeout(retry.timer);
  retry.timer = undefined;
}
