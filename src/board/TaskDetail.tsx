import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { Check, Trash2, X } from 'lucide-react';
import type { Task } from '../records/types';
import type { OperationResult, TaskGuard } from '../store';
import { statusOrder, type TaskPatch } from '../store/operations/board-tasks';
import { textsOf, trimmedTexts, type TaskTextField, type TaskTexts } from '../store/operations/task-texts';
import { joinClassNames } from '../ui/classNames';
import { confirmAction } from '../ui/confirmAction';
import { useEscape } from '../ui/escape';
import { keyOf } from '../ui/keys';
import { keptNotice } from '../ui/kept-notice';
import { boardColumns, columnTitle, statusStyles } from './columns';
import { StatusButton } from './StatusButton';
import { TaskConflict, TaskRemoved } from './TaskConflict';
import { answered, cleanDraft, draftState, holdsUnsent, sent, shownText, typed, type TaskDraft } from './taskDraft';
import { unsavedTaskText, useUnsavedTask, type UnsavedTaskStore } from './useUnsavedTask';

export interface TaskDetailProps {
  task: Task;
  /** The task is gone from the Board; the detail shows it as it last was. */
  removed: boolean;
  onClose: () => void;
  onUpdate: (patch: TaskPatch, guard?: TaskGuard) => Promise<OperationResult> | void;
  /** Puts a task back on the Board (under a new id when its own is taken). */
  onRestore: (task: Task) => Promise<OperationResult>;
  onDelete: () => void;
  onCycleStatus: () => void;
  /** Where the detail tells the store of typed text that is not on disk. */
  guard: UnsavedTaskStore;
}

const discardQuestion = 'Discard the text typed into this task?';

function createdText(ms: number): string {
  return new Date(ms).toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' });
}

function updatedText(ms: number): string {
  const date = new Date(ms);
  const day = date.toLocaleDateString(undefined, { month: 'short', day: 'numeric' });
  const time = date.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });
  return `${day} ${time}`;
}

// The current status in its badge's colours, framed in its text colour and ticked: the other
// buttons keep the plain look of a compact action, in every skin.
const chosenStatus = 'inline-flex h-7 shrink-0 items-center justify-center gap-1 rounded-md border-2 border-current px-2 text-[11px] font-semibold';

const fieldLabel = 'mb-1.5 block text-[11px] font-semibold uppercase tracking-wide text-slate-400';

/**
 * Edits one task. What the user typed is held apart from the task as the Board has it: an
 * outside change of the texts while typed text is held is a conflict the user settles, a
 * removal keeps the typed text and offers to put the task back, and closing with typed text
 * asks first. Status and column changes from anywhere show at once and touch no typed text.
 */
export function TaskDetail({ task, removed, onClose, onUpdate, onRestore, onDelete, onCycleStatus, guard }: TaskDetailProps) {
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

  /** Sends `write` for the texts held now; the draft answers to its outcome. */
  const send = (write: (mine: TaskTexts) => Promise<OperationResult> | void, done?: string) => {
    const mine = current.current.mine;
    if (mine === null) return;
    change(sent);
    setNotice(null);
    const result = write(trimmedTexts(mine)) ?? Promise.resolve<OperationResult>({ ok: true });
    void result.then((outcome) => {
      change((held) => answered(held, outcome.ok));
      // A conflict or a removal shows itself; another failure is told here as well as in the banner.
      if (!outcome.ok && outcome.code !== 'TASK_CHANGED' && outcome.code !== 'TASK_REMOVED') setNotice(outcome.error);
      else if (outcome.ok && done) setNotice(done);
    });
  };

  const save = () => {
    if (state !== 'editing' || value('title').trim() === '') return;
    // Written only over the texts on screen now: a change from elsewhere that has not reached
    // the screen yet comes back as a conflict.
    send((mine) => onUpdate(mine, { expected: textsOf(task) }));
  };
  const keepMine = () => send((mine) => onUpdate(mine, { expected: textsOf(task), replaced: 'keep-in-recovery' }));
  const takeTheirs = () => {
    change(() => cleanDraft);
    setNotice(null);
  };
  const keepBoth = () => send((mine) => onRestore({ ...task, ...mine }), 'Your text was added to the Board as a new task.');
  const recreate = () => send((mine) => onRestore({ ...task, ...mine }));

  const requestClose = async () => {
    if (holdsUnsent(current.current, seen.current.task, seen.current.removed) && !(await confirmAction(discardQuestion))) return;
    onClose();
  };
  useEscape(() => void requestClose());

  const onKeyDown = (event: KeyboardEvent) => {
    if (keyOf(event.nativeEvent) === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      save();
    }
  };

  const onBackdrop = (event: MouseEvent) => {
    if (event.target === event.currentTarget) void requestClose();
  };

  const remove = async () => {
    if (await confirmAction('Delete this Board task?')) onDelete();
  };

  const status = statusStyles[task.status] ?? statusStyles.todo;

  return (
    <div className="fixed inset-0 z-40 flex items-center justify-center bg-black/60 p-4 backdrop-blur-sm" onMouseDown={onBackdrop}>
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Task"
        onKeyDown={onKeyDown}
        className="w-full max-w-lg animate-fade-in rounded-2xl border border-slate-200 bg-white shadow-2xl dark:border-slate-700 dark:bg-slate-900"
      >
        <div className="flex items-start gap-3 border-b border-slate-200 p-4 dark:border-slate-800">
          <StatusButton status={task.status} onClick={onCycleStatus} />
          <div className="min-w-0 flex-1">
            <input
              autoFocus
              aria-label="Title"
              value={value('title')}
              onChange={(event) => edit('title', event.target.value)}
              placeholder="Task title…"
              className="w-full bg-transparent text-base font-semibold text-slate-900 outline-none placeholder:text-slate-400 dark:text-slate-100"
            />
            <p className="mt-1 flex items-center gap-1.5 text-[11px] text-slate-500 dark:text-slate-400">
              <span className={joinClassNames('rounded px-1.5 py-0.5 font-medium', status.badgeClass)}>{status.label}</span>
              <span>·</span>
              <span>{columnTitle(task.column)}</span>
            </p>
          </div>
          <button type="button" className="icon-button" aria-label="Close" onClick={() => void requestClose()}>
            <X className="h-4 w-4" aria-hidden />
          </button>
        </div>

        <div className="space-y-4 p-4">
          {state === 'conflict' ? (
            <TaskConflict theirs={textsOf(task)} onKeepMine={keepMine} onTakeTheirs={takeTheirs} onKeepBoth={keepBoth} />
          ) : null}
          {state === 'removed' ? <TaskRemoved onRecreate={recreate} onDiscard={onClose} /> : null}
          {kept !== null ? <p className="text-xs text-amber-800 dark:text-amber-200">{kept}</p> : null}
          {notice !== null ? (
            <p role="status" className="rounded-md bg-slate-100 px-3 py-2 text-xs text-slate-700 dark:bg-slate-800 dark:text-slate-200">
              {notice}
            </p>
          ) : null}
          <div>
            <span className={fieldLabel}>Column</span>
            <div role="group" aria-label="Column" className="flex flex-wrap gap-1.5">
              {boardColumns.map((column) => (
                <button
                  key={column.id}
                  type="button"
                  aria-pressed={task.column === column.id}
                  onClick={() => void onUpdate({ column: column.id })}
                  className={joinClassNames(
                    'compact-action',
                    task.column === column.id &&
                      'border-blue-400 bg-blue-50 text-blue-700 dark:border-blue-600 dark:bg-blue-950/50 dark:text-blue-300',
                  )}
                >
                  {column.title}
                </button>
              ))}
            </div>
          </div>
          <div>
            <span className={fieldLabel}>Status</span>
            <div role="group" aria-label="Status" className="flex flex-wrap gap-1.5">
              {statusOrder.map((option) => (
                <button
                  key={option}
                  type="button"
                  aria-pressed={task.status === option}
                  onClick={() => void onUpdate({ status: option })}
                  className={task.status === option ? joinClassNames(chosenStatus, statusStyles[option].badgeClass) : 'compact-action'}
                >
                  {task.status === option ? <Check className="h-3 w-3" aria-hidden /> : null}
                  {statusStyles[option].label}
                </button>
              ))}
            </div>
          </div>
          <label className="block">
            <span className={fieldLabel}>Notes</span>
            <textarea
              rows={4}
              value={value('note')}
              onChange={(event) => edit('note', event.target.value)}
              placeholder="Add notes, context, links…"
              className="settings-input w-full resize-y"
            />
          </label>
          <div className="flex gap-2">
            <label className="block min-w-0 flex-1">
              <span className={fieldLabel}>Owner</span>
              <input
                value={value('ownerName')}
                onChange={(event) => edit('ownerName', event.target.value)}
                placeholder="Name"
                aria-label="Owner name"
                className="settings-input w-full"
              />
            </label>
            <label className="block min-w-0 flex-1">
              <span className={fieldLabel}>{'\u00a0'}</span>
              <input
                type="email"
                value={value('ownerEmail')}
                onChange={(event) => edit('ownerEmail', event.target.value)}
                placeholder="Email"
                aria-label="Owner email"
                className="settings-input w-full"
              />
            </label>
          </div>
        </div>

        <div className="flex items-center gap-2 border-t border-slate-200 px-4 py-3 dark:border-slate-800">
          <p className="mr-auto text-[11px] text-slate-400">
            Created {createdText(task.createdAt)} · Updated {updatedText(task.updatedAt)}
          </p>
          <button type="button" className="quiet-button text-red-500 dark:text-red-400" onClick={() => void remove()}>
            <Trash2 className="h-3.5 w-3.5" aria-hidden />
            Delete
          </button>
          {state === 'editing' ? (
            <button type="button" className="primary-button px-3 py-1.5 text-xs" onClick={save}>
              Save
            </button>
          ) : (
            <button type="button" className="quiet-button" onClick={() => void requestClose()}>
              Close
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
