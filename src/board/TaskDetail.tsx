import { useState, type KeyboardEvent, type MouseEvent } from 'react';
import { Check, Trash2, X } from 'lucide-react';
import type { Task } from '../records/types';
import type { OperationResult } from '../store';
import { confirmAction } from '../ui/confirmAction';
import { statusOrder, type TaskPatch } from '../store/operations/board-tasks';
import { joinClassNames } from '../ui/classNames';
import { useEscape } from '../ui/escape';
import { keyOf } from '../ui/keys';
import { boardColumns, columnTitle, statusStyles } from './columns';
import { StatusButton } from './StatusButton';

export interface TaskDetailProps {
  task: Task;
  onClose: () => void;
  onUpdate: (patch: TaskPatch) => Promise<OperationResult> | void;
  onDelete: () => void;
  onCycleStatus: () => void;
}

type TextField = 'title' | 'note' | 'ownerName' | 'ownerEmail';
type Texts = Partial<Record<TextField, string>>;

interface Saved {
  /** What Save sent, trimmed. */
  sent: Texts;
  /** The task's texts when Save was pressed: until the task moves on from them, the sent text shows. */
  base: Texts;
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

// The current status in its badge's colours, framed in its text colour and ticked: the other
// buttons keep the plain look of a compact action, in every skin.
const chosenStatus = 'inline-flex h-7 shrink-0 items-center justify-center gap-1 rounded-md border-2 border-current px-2 text-[11px] font-semibold';

const fieldLabel = 'mb-1.5 block text-[11px] font-semibold uppercase tracking-wide text-slate-400';

/**
 * Edits one task. Only the texts the user typed into are held here; the others show the task
 * as it is now, so a change that arrives from outside while the dialog is open is neither
 * hidden nor written back over by Save.
 */
export function TaskDetail({ task, onClose, onUpdate, onDelete, onCycleStatus }: TaskDetailProps) {
  const [edits, setEdits] = useState<Texts>({});
  const [dirty, setDirty] = useState(false);
  const [saved, setSaved] = useState<Saved>({ sent: {}, base: {} });

  const value = (field: TextField): string => {
    const edited = edits[field];
    if (edited !== undefined) return edited;
    const sent = saved.sent[field];
    if (sent !== undefined && saved.base[field] === task[field]) return sent;
    return task[field];
  };

  const edit = (field: TextField, text: string) => {
    setEdits((previous) => ({ ...previous, [field]: text }));
    setDirty(true);
  };

  const save = () => {
    if (value('title').trim() === '') return;
    const patch: Texts = {};
    const base: Texts = {};
    for (const field of Object.keys(edits) as TextField[]) {
      patch[field] = edits[field]!.trim();
      base[field] = task[field];
    }
    setSaved({ sent: patch, base });
    setEdits({});
    setDirty(false);
    const result = onUpdate(patch);
    // A refused write leaves the task as it was; the typed texts come back so nothing is lost.
    void result?.then((outcome) => {
      if (outcome.ok) return;
      setEdits((current) => ({ ...patch, ...current }));
      setDirty(true);
    });
  };

  useEscape(onClose);

  const onKeyDown = (event: KeyboardEvent) => {
    if (keyOf(event.nativeEvent) === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      save();
    }
  };

  const onBackdrop = (event: MouseEvent) => {
    if (event.target === event.currentTarget) onClose();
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
          <button type="button" className="icon-button" aria-label="Close" onClick={onClose}>
            <X className="h-4 w-4" aria-hidden />
          </button>
        </div>

        <div className="space-y-4 p-4">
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
          {dirty ? (
            <button type="button" className="primary-button px-3 py-1.5 text-xs" onClick={save}>
              Save
            </button>
          ) : (
            <button type="button" className="quiet-button" onClick={onClose}>
              Close
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
