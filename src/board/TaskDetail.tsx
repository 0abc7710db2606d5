import type { KeyboardEvent } from 'react';
import { Trash2, X } from 'lucide-react';
import type { Task } from '../records/types';
import type { OperationResult, TaskGuard } from '../store';
import type { TaskPatch } from '../store/operations/board-tasks';
import { textsOf } from '../store/operations/task-texts';
import { joinClassNames } from '../ui/classNames';
import { confirmAction } from '../ui/confirmAction';
import { keyOf } from '../ui/keys';
import { Modal } from '../ui/Modal';
import { columnTitle, statusStyles } from './columns';
import { StatusButton } from './StatusButton';
import { TaskConflict, TaskRemoved } from './TaskConflict';
import { TaskPlacement, TaskTextFields } from './TaskFields';
import type { UnsavedTaskStore } from './useUnsavedTask';
import { useTaskDraft } from './useTaskDraft';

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

function createdText(ms: number): string {
  return new Date(ms).toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' });
}

function updatedText(ms: number): string {
  const date = new Date(ms);
  const day = date.toLocaleDateString(undefined, { month: 'short', day: 'numeric' });
  const time = date.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });
  return `${day} ${time}`;
}

/**
 * Edits one task. What the user typed is held apart from the task as the Board has it: an
 * outside change of the texts while typed text is held is a conflict the user settles, a
 * removal keeps the typed text and offers to put the task back, and closing with typed text
 * asks first. Status and column changes from anywhere show at once and touch no typed text.
 */
export function TaskDetail(props: TaskDetailProps) {
  const { task, onClose, onUpdate, onDelete, onCycleStatus } = props;
  const draft = useTaskDraft(props);
  const { state, kept, notice, value } = draft;
  const close = () => void draft.requestClose();

  const onKeyDown = (event: KeyboardEvent) => {
    if (keyOf(event.nativeEvent) === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      draft.save();
    }
  };
  const remove = async () => {
    if (await confirmAction('Delete this Board task?')) onDelete();
  };
  const status = statusStyles[task.status] ?? statusStyles.todo;

  return (
    <Modal
      label="Task"
      shade="z-40 bg-black/60 backdrop-blur-sm"
      boxClassName="max-w-lg animate-fade-in rounded-2xl border border-slate-200 bg-white shadow-2xl dark:border-slate-700 dark:bg-slate-900"
      onEscape={close}
      onBackdrop={close}
      onKeyDown={onKeyDown}
    >
      <div className="flex items-start gap-3 border-b border-slate-200 p-4 dark:border-slate-800">
        <StatusButton status={task.status} onClick={onCycleStatus} />
        <div className="min-w-0 flex-1">
          <input
            autoFocus
            aria-label="Title"
            value={value('title')}
            onChange={(event) => draft.edit('title', event.target.value)}
            placeholder="Task title…"
            className="w-full bg-transparent text-base font-semibold text-slate-900 outline-none placeholder:text-slate-400 dark:text-slate-100"
          />
          <p className="mt-1 flex items-center gap-1.5 text-[11px] text-slate-500 dark:text-slate-400">
            <span className={joinClassNames('rounded px-1.5 py-0.5 font-medium', status.badgeClass)}>{status.label}</span>
            <span>·</span>
            <span>{columnTitle(task.column)}</span>
          </p>
        </div>
        <button type="button" className="icon-button" aria-label="Close" onClick={close}>
          <X className="h-4 w-4" aria-hidden />
        </button>
      </div>

      <div className="space-y-4 p-4">
        {state === 'conflict' ? (
          <TaskConflict theirs={textsOf(task)} onKeepMine={draft.keepMine} onTakeTheirs={draft.takeTheirs} onKeepBoth={draft.keepBoth} />
        ) : null}
        {state === 'removed' ? <TaskRemoved onRecreate={draft.recreate} onDiscard={onClose} /> : null}
        {kept !== null ? <p className="text-xs text-amber-800 dark:text-amber-200">{kept}</p> : null}
        {notice !== null ? (
          <p role="status" className="rounded-md bg-slate-100 px-3 py-2 text-xs text-slate-700 dark:bg-slate-800 dark:text-slate-200">
            {notice}
          </p>
        ) : null}
        <TaskPlacement task={task} onUpdate={onUpdate} />
        <TaskTextFields value={value} edit={draft.edit} />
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
          <button type="button" className="primary-button px-3 py-1.5 text-xs" onClick={draft.save}>
            Save
          </button>
        ) : state === 'sending' ? (
          // A close now waits for the write's answer, so the footer offers none.
          <button type="button" className="quiet-button" disabled>
            Saving…
          </button>
        ) : (
          <button type="button" className="quiet-button" onClick={close}>
            Close
          </button>
        )}
      </div>
    </Modal>
  );
}
