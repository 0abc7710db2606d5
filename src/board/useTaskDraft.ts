import { useEffect, useRef, useState } from 'react';
import type { Task } from '../records/types';
import type { OperationResult, TaskGuard } from '../store';
import type { TaskPatch } from '../store/operations/board-tasks';
import { textsOf, trimmedTexts, type TaskTextField, type TaskTexts } from '../store/operations/task-texts';
import { confirmAction } from '../ui/confirmAction';
import { keptNotice } from '../ui/kept-notice';
import { answered, cleanDraft, draftState, holdsUnsent, sent, shownText, typed, type TaskDraft } from './taskDraft';
import { unsavedTaskText, useUnsavedTask, type UnsavedTaskStore } from './useUnsavedTask';

const discardQuestion = 'Discard the text typed into this task?';

export interface TaskDraftProps {
  task: Task;
  removed: boolean;
  onClose: () => void;
  onUpdate: (patch: TaskPatch, guard?: TaskGuard) => Promise<OperationResult> | void;
  onRestore: (task: Task) => Promise<OperationResult>;
  guard: UnsavedTaskStore;
}

/**
 * What the user typed into a task, held apart from the task as the Board has it, and the
 * answers the detail gives: save, the conflict's three ways out, putting a removed task back,
 * and closing, which asks first when typed text would go.
 */
export function useTaskDraft({ task, removed, onClose, onUpdate, onRestore, guard }: TaskDraftProps) {
  const [draft, setDraft] = useState<TaskDraft>(cleanDraft);
  // The draft as of the last change, for answers and for the close guard between renders.
  const current = useRef(draft);
  const [notice, setNotice] = useState<string | null>(null);
  const change = (next: (draft: TaskDraft) => TaskDraft) => {
    current.current = next(current.current);
    setDraft(current.current);
  };
  const state = draftState(draft, task, removed);

  const seen = useRef({ task, removed });
  seen.current = { task, removed };
  const kept = keptNotice(useUnsavedTask(guard, () => unsavedTaskText(current.current, seen.current.task, seen.current.removed)));

  // Nothing typed is left to keep of a task that is gone.
  useEffect(() => {
    if (removed && draft.mine === null) onClose();
  }, [removed, draft.mine, onClose]);

  const value = (field: TaskTextField): string => shownText(draft, task, field);
  const edit = (field: TaskTextField, text: string) => change((held) => typed(held, task, field, text));

  // The answer of the write under way, once it comes: whether it took the typed text.
  const inFlight = useRef<Promise<boolean> | null>(null);

  /** Sends `write` for the texts held now; the draft answers to its outcome. */
  const send = (write: (mine: TaskTexts) => Promise<OperationResult> | void, done?: (outcome: OperationResult) => string | null) => {
    const mine = current.current.mine;
    if (mine === null) return;
    change(sent);
    setNotice(null);
    const result = write(trimmedTexts(mine)) ?? Promise.resolve<OperationResult>({ ok: true });
    inFlight.current = result.then((outcome) => {
      change((held) => answered(held, outcome.ok));
      // A conflict or a removal shows itself; another failure is told here as well as in the banner.
      if (!outcome.ok && outcome.code !== 'TASK_CHANGED' && outcome.code !== 'TASK_REMOVED') setNotice(outcome.error);
      else if (outcome.ok && done) setNotice(done(outcome));
      return outcome.ok;
    });
  };

  const save = () => {
    if (state !== 'editing' || value('title').trim() === '') return;
    // Written only over the texts on screen now: a change from elsewhere that has not reached
    // the screen yet comes back as a conflict.
    send((mine) => onUpdate(mine, { expected: textsOf(task) }));
  };
  const keepMine = () =>
    send(
      (mine) => onUpdate(mine, { expected: textsOf(task), replaced: 'keep-in-recovery' }),
      (outcome) => (outcome.ok && outcome.recoveryPath ? `Your text was saved. The other version was kept in ${outcome.recoveryPath}.` : null),
    );
  const takeTheirs = () => {
    change(() => cleanDraft);
    setNotice(null);
  };
  const keepBoth = () => send((mine) => onRestore({ ...task, ...mine }), () => 'Your text was added to the Board as a new task.');
  const recreate = () => send((mine) => onRestore({ ...task, ...mine }));

  const closing = useRef(false);
  const requestClose = async () => {
    if (closing.current) return;
    closing.current = true;
    try {
      // A close while the typed text is being written waits for the write's answer: a write
      // that is turned down leaves the text here, saying why, rather than nowhere.
      while (current.current.sending !== null && inFlight.current !== null) {
        if (!(await inFlight.current)) return;
      }
      if (holdsUnsent(current.current, seen.current.task, seen.current.removed) && !(await confirmAction(discardQuestion))) return;
      onClose();
    } finally {
      closing.current = false;
    }
  };

  return { state, kept, notice, value, edit, save, keepMine, takeTheirs, keepBoth, recreate, requestClose };
}
