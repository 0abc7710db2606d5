import { Check } from 'lucide-react';
import type { Task } from '../records/types';
import { statusOrder, type TaskPatch } from '../store/operations/board-tasks';
import type { TaskTextField } from '../store/operations/task-texts';
import { joinClassNames } from '../ui/classNames';
import { boardColumns, statusStyles } from './columns';

// The current status in its badge's colours, framed in its text colour and ticked: the other
// buttons keep the plain look of a compact action, in every skin.
const chosenStatus = 'inline-flex h-7 shrink-0 items-center justify-center gap-1 rounded-md border-2 border-current px-2 text-[11px] font-semibold';

const fieldLabel = 'mb-1.5 block text-[11px] font-semibold uppercase tracking-wide text-slate-400';

/** Where the task stands: its column and its status, each changed at once by a press. */
export function TaskPlacement({ task, onUpdate }: { task: Task; onUpdate: (patch: TaskPatch) => unknown }) {
  return (
    <>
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
    </>
  );
}

/** The task's notes and owner, as the user has typed them. */
export function TaskTextFields({
  value,
  edit,
}: {
  value: (field: TaskTextField) => string;
  edit: (field: TaskTextField, text: string) => void;
}) {
  return (
    <>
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
    </>
  );
}
