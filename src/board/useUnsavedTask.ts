import { useEffect, useRef } from 'react';
import type { Task } from '../records/types';
import type { UnsavedCheck, UnsavedText } from '../store';
import { taskRecoveryName, taskRecoveryText } from '../store/operations/task-texts';
import { draftState, holdsUnsent, type TaskDraft } from './taskDraft';

/**
 * The typed text of the task detail that is not on disk, as the close guard sees it: a close
 * asks about it, and a program told to end keeps it in the recovery folder. Blocked while no
 * save can take it (a conflict, a removed task).
 */
export function unsavedTaskText(draft: TaskDraft, task: Task, removed: boolean): UnsavedText | null {
  const mine = draft.mine;
  if (mine === null || !(holdsUnsent(draft, task, removed) || draft.sending !== null)) return null;
  const state = draftState(draft, task, removed);
  return {
    path: taskRecoveryName(mine),
    title: `Board task "${mine.title}"`,
    content: taskRecoveryText(mine),
    blocked: state === 'conflict' || state === 'removed',
  };
}

/** Tells the store, for as long as the detail is open, which of its text is not on disk. */
export function useUnsavedTask(register: (name: string, check: UnsavedCheck | null) => void, held: () => UnsavedText | null): void {
  const latest = useRef(held);
  latest.current = held;
  useEffect(() => {
    register('task-detail', () => {
      const text = latest.current();
      return text ? [text] : [];
    });
    return () => register('task-detail', null);
  }, [register]);
}
