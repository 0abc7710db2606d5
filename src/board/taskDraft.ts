// What the task detail holds of the user's typing, apart from the task as the Board has it now.
// Once a key is typed the fields show the user's texts, whatever arrives from elsewhere; a
// change of those texts from outside is then a conflict for the user to settle, never taken
// silently into the fields nor written over by Save.
import type { Task } from '../records/types';
import { sameTexts, textsOf, trimmedTexts, type TaskTextField, type TaskTexts } from '../store/operations/task-texts';

export interface TaskDraft {
  /** The task's texts when the first key was typed; null while nothing is typed. */
  base: TaskTexts | null;
  /** The user's texts: the base with what was typed. */
  mine: TaskTexts | null;
  /** What the write under way was asked for with (the user's texts then), until it answers. */
  sending: TaskTexts | null;
  /** A write of the typed texts failed and none has succeeded since: no save can take them now. */
  failed: boolean;
}

export const cleanDraft: TaskDraft = { base: null, mine: null, sending: null, failed: false };

/**
 * - clean: nothing typed; the fields show the task.
 * - editing: typed text that Save can write.
 * - sending: a write of the typed text is under way.
 * - conflict: the task's texts changed elsewhere after typing began, to something else than typed.
 * - removed: the task is gone from the Board while typed text is held.
 */
export type DraftState = 'clean' | 'editing' | 'sending' | 'conflict' | 'removed';

export function draftState(draft: TaskDraft, task: Task, removed: boolean): DraftState {
  if (draft.mine === null || draft.base === null) return 'clean';
  if (removed) return 'removed';
  if (draft.sending !== null) return 'sending';
  const theirs = textsOf(task);
  return sameTexts(theirs, draft.base) || sameTexts(theirs, draft.mine) ? 'editing' : 'conflict';
}

/** The text a field shows. */
export function shownText(draft: TaskDraft, task: Task, field: TaskTextField): string {
  return (draft.mine ?? task)[field];
}

export function typed(draft: TaskDraft, task: Task, field: TaskTextField, text: string): TaskDraft {
  const base = draft.base ?? textsOf(task);
  return { ...draft, base, mine: { ...(draft.mine ?? base), [field]: text } };
}

/** A write of the typed texts was asked for. */
export function sent(draft: TaskDraft): TaskDraft {
  return { ...draft, sending: draft.mine };
}

/**
 * The write answered. A failure keeps everything typed (a conflict or a removal shows again). A
 * success leaves nothing to hold, unless keys were typed while it was out: those stay, on the
 * texts it wrote.
 */
export function answered(draft: TaskDraft, ok: boolean): TaskDraft {
  if (draft.sending === null) return draft;
  if (!ok) return { ...draft, sending: null, failed: true };
  if (draft.mine === draft.sending) return cleanDraft;
  return { base: trimmedTexts(draft.sending), mine: draft.mine, sending: null, failed: false };
}

/** Whether a close would drop something typed that no write has taken or is taking. */
export function holdsUnsent(draft: TaskDraft, task: Task, removed: boolean): boolean {
  if (draft.mine === null) return false;
  if (removed) return true;
  if (draft.sending !== null) return draft.mine !== draft.sending;
  return !sameTexts(draft.mine, textsOf(task));
}
