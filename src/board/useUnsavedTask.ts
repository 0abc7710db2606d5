import { useEffect, useRef, useState } from 'react';
import type { Task } from '../records/types';
import type { EditorFlusher, KeepResult, UnsavedCheck, UnsavedText } from '../store';
import { taskRecoveryName, taskRecoveryText } from '../store/operations/task-texts';
import { draftState, holdsUnsent, type TaskDraft } from './taskDraft';

/**
 * The typed text of the task detail that is not on disk, as the close guard sees it: a close
 * asks about it, and a program told to end keeps it in the recovery folder. Blocked while no
 * save can take it (a conflict, a removed task, a save that failed and has not succeeded since).
 */
export function unsavedTaskText(draft: TaskDraft, task: Task, removed: boolean): UnsavedText | null {
  const mine = draft.mine;
  if (mine === null || !(holdsUnsent(draft, task, removed) || draft.sending !== null)) return null;
  const state = draftState(draft, task, removed);
  return {
    key: taskDetailKey,
    path: taskRecoveryName(mine),
    title: `Board task "${mine.title}"`,
    content: taskRecoveryText(mine),
    blocked: state === 'conflict' || state === 'removed' || draft.failed,
  };
}

/** The detail's one recovery copy among the store's keepers: one detail is open at a time. */
const taskDetailKey = 'task-detail';

export interface UnsavedTaskStore {
  registerUnsavedCheck: (name: string, check: UnsavedCheck | null) => void;
  registerFlush: (name: string, flusher: EditorFlusher | null) => void;
  keepUnsavedText: (key: string, name: string | null, content: string) => Promise<KeepResult>;
  dropUnsavedText: (key: string) => Promise<void>;
  watchKeptAgain: (listener: (key: string, result: KeepResult) => void) => () => void;
}

/**
 * Tells the store, for as long as the detail is open, which of its text is not on disk: a close
 * asks about it (or keeps it in recovery when the program must end), and a Workspace switch,
 * which would rebuild the Board without it, stops until it is saved or discarded. `held` reads
 * the detail's latest state, also between renders. The one place that sees the text turn
 * unsaveable (`blocked`) and stop being so (saved, dropped, closed).
 */
export function useUnsavedTask(store: UnsavedTaskStore, held: () => UnsavedText | null): KeepResult | null {
  const latest = useRef(held);
  latest.current = held;
  const { registerUnsavedCheck, registerFlush, keepUnsavedText, dropUnsavedText, watchKeptAgain } = store;
  const [kept, setKept] = useState<KeepResult | null>(null);
  // Another program took the copy from its place and the native side wrote it again elsewhere
  // (or could not): the detail names where the text is now.
  useEffect(() => watchKeptAgain((key, result) => key === taskDetailKey && setKept(result)), [watchKeptAgain]);

  // From the moment no save can take the text, a recovery copy holds it (replaced as it changes);
  // once it is saved, taken back or let go, the copy goes. The keepers write only the latest text
  // of a burst of keys.
  const text = held();
  const keptPath = text?.blocked ? text.path : null;
  const keptContent = text?.blocked ? text.content : null;
  useEffect(() => {
    let current = true;
    if (keptContent === null) {
      void dropUnsavedText(taskDetailKey).then(() => current && setKept(null));
    } else {
      void keepUnsavedText(taskDetailKey, keptPath, keptContent).then((result) => current && setKept(result));
    }
    return () => {
      current = false;
    };
  }, [keptPath, keptContent, keepUnsavedText, dropUnsavedText]);
  // A detail that closes was saved or let go: its copy goes with it.
  useEffect(() => () => void dropUnsavedText(taskDetailKey), [dropUnsavedText]);

  useEffect(() => {
    registerUnsavedCheck('task-detail', () => {
      const text = latest.current();
      return text ? [text] : [];
    });
    registerFlush('task-detail', async (purpose) => {
      const text = latest.current();
      // A close asks about it itself, through the check above.
      if (purpose === 'close' || text === null) return { ok: true };
      return { ok: false, error: `Save or discard the text typed into ${text.title} first.` };
    });
    return () => {
      registerUnsavedCheck('task-detail', null);
      registerFlush('task-detail', null);
    };
  }, [registerUnsavedCheck, registerFlush]);
  return keptContent === null ? null : kept;
}
