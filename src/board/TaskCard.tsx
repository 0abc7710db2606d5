import { memo, type CSSProperties } from 'react';
import { useSortable } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { GripVertical, User } from 'lucide-react';
import type { Task } from '../records/types';
import { joinClassNames } from '../ui/classNames';
import { statusStyles } from './columns';
import { StatusButton } from './StatusButton';

export interface TaskCardProps {
  task: Task;
  onCycleStatus: (id: string) => void;
  onClick: (id: string) => void;
  isDragging: boolean;
}

interface TaskCardBodyProps {
  task: Task;
  onCycleStatus: (id: string) => void;
  onClick: (id: string) => void;
}

function notePreview(note: string): string {
  const chars = Array.from(note);
  return chars.length > 40 ? `${chars.slice(0, 40).join('')}…` : note;
}

/**
 * What a card shows beside its handle. The drag library draws every mounted card again at each
 * drag step and drop; keeping the contents apart lets only a changed task's contents redraw.
 */
export const TaskCardBody = memo(function TaskCardBody({ task, onCycleStatus, onClick }: TaskCardBodyProps) {
  const style = statusStyles[task.status] ?? statusStyles.todo;
  const finished = task.status === 'done' || task.status === 'stopped';
  return (
    <>
      <div className="pt-0.5">
        <StatusButton
          size="sm"
          status={task.status}
          onClick={() => onCycleStatus(task.id)}
        />
      </div>
      <button
        type="button"
        onClick={() => onClick(task.id)}
        className="min-w-0 flex-1 text-left"
      >
        <span
          className={joinClassNames(
            'line-clamp-2 break-words text-sm font-medium text-slate-800 dark:text-slate-100',
            finished && 'text-slate-400 line-through dark:text-slate-500',
          )}
        >
          {task.title}
        </span>
        <span className="mt-1.5 flex flex-wrap items-center gap-1.5 text-[11px]">
          <span className={joinClassNames('rounded px-1.5 py-0.5 font-medium', style.badgeClass)}>{style.label}</span>
          {task.ownerName ? (
            <span className="inline-flex items-center gap-1 text-slate-500 dark:text-slate-400">
              <User className="h-3 w-3" aria-hidden />
              {task.ownerName}
            </span>
          ) : null}
        </span>
        {task.note ? (
          <span className="mt-1 block truncate text-[11px] text-slate-500 dark:text-slate-400">{notePreview(task.note)}</span>
        ) : null}
      </button>
    </>
  );
});

const cardClass =
  'flex items-start gap-1.5 rounded-lg border border-slate-200 bg-white p-2 shadow-sm dark:border-slate-700 dark:bg-slate-900';
const draggingClass = 'opacity-40 shadow-xl ring-1 ring-blue-500';

export const TaskCard = memo(function TaskCard({ task, onCycleStatus, onClick, isDragging }: TaskCardProps) {
  const sortable = useSortable({ id: task.id });
  const style: CSSProperties = {
    transform: CSS.Transform.toString(sortable.transform),
    transition: sortable.transition,
  };
  return (
    <div
      ref={sortable.setNodeRef}
      style={style}
      data-task-id={task.id}
      className={joinClassNames(cardClass, (isDragging || sortable.isDragging) && draggingClass)}
    >
      <button
        type="button"
        aria-label="Drag to reorder"
        title="Drag to reorder"
        className="mt-0.5 shrink-0 cursor-grab touch-none rounded p-0.5 text-slate-400 hover:text-slate-600 dark:hover:text-slate-200"
        {...sortable.attributes}
        {...sortable.listeners}
      >
        <GripVertical className="h-4 w-4" aria-hidden />
      </button>
      <TaskCardBody task={task} onCycleStatus={onCycleStatus} onClick={onClick} />
    </div>
  );
});

const ignore = () => undefined;

/** The card that follows the pointer during a drag. */
export function DraggedCard({ task }: { task: Task }) {
  return (
    <div className={joinClassNames(cardClass, 'rotate-1 opacity-90 shadow-2xl ring-1 ring-blue-500')}>
      <span className="mt-0.5 shrink-0 cursor-grabbing rounded p-0.5 text-slate-400">
        <GripVertical className="h-4 w-4" aria-hidden />
      </span>
      <TaskCardBody task={task} onCycleStatus={ignore} onClick={ignore} />
    </div>
  );
}
