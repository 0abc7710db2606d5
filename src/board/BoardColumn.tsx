import { memo, useCallback, useMemo, useState, type FormEvent, type KeyboardEvent } from 'react';
import { useDroppable } from '@dnd-kit/core';
import { SortableContext, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { Plus } from 'lucide-react';
import type { Task } from '../records/types';
import type { OperationResult } from '../store';
import { joinClassNames } from '../ui/classNames';
import { keyOf } from '../ui/keys';
import { isBlocked, type BoardColumnInfo } from './columns';
import { TaskCard } from './TaskCard';
import { useWindowedList } from './useWindowedList';

export interface BoardColumnProps {
  column: BoardColumnInfo;
  tasks: Task[];
  /** Answers whether the Board took the task; one it did not take stays in the add form. */
  onAddTask: (title: string) => Promise<OperationResult> | void;
  onCycleStatus: (id: string) => void;
  onTaskClick: (id: string) => void;
  activeId: string | null;
}

// A card with a two-line title, its badge and a note line, with the gap below it.
const estimatedCardHeight = 92;
const overscanPixels = 600;

function AddForm({ onAdd, onClose }: { onAdd: BoardColumnProps['onAddTask']; onClose: () => void }) {
  const [title, setTitle] = useState('');
  // The title on its way to the Board: the form goes once the Board has it, and keeps it when
  // the Board file turned it down (the banner says why), so that no typed title is lost.
  const [sending, setSending] = useState(false);
  const close = () => {
    setTitle('');
    onClose();
  };
  const submit = (event: FormEvent | KeyboardEvent) => {
    event.preventDefault();
    if (sending) return;
    const trimmed = title.trim();
    const result = trimmed ? onAdd(trimmed) : undefined;
    if (!result) {
      close();
      return;
    }
    setSending(true);
    void result.then((outcome) => {
      setSending(false);
      if (outcome.ok) close();
    });
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    const key = keyOf(event.nativeEvent);
    // The Add button is disabled for a blank title, and a form whose submit button is disabled
    // ignores Enter; Enter still closes the form then.
    if (key === 'Enter' && !event.nativeEvent.isComposing) {
      submit(event);
      return;
    }
    if (key !== 'Escape' || sending) return;
    event.preventDefault();
    close();
  };
  return (
    <form onSubmit={submit} className="space-y-1.5 border-b border-slate-200 px-2 py-2 dark:border-slate-800">
      <div className="flex gap-1.5">
        <input
          autoFocus
          value={title}
          readOnly={sending}
          onChange={(event) => setTitle(event.target.value)}
          onKeyDown={onKeyDown}
          placeholder="Task title…"
          aria-label="Task title"
          className="settings-input px-2 py-1.5"
        />
        <button type="submit" className="primary-button px-3 py-1.5" disabled={title.trim() === '' || sending}>
          Add
        </button>
      </div>
      <p className="text-[11px] text-slate-400">Enter to add · Esc to cancel</p>
    </form>
  );
}

// Room for the longest header ("In Progress" or "Parking Lot" with both counts): four columns
// still fit side by side in a 1280 px window with the sidebar shown.
const columnMinWidth = 'min-w-[236px]';

export const BoardColumn = memo(function BoardColumn({
  column,
  tasks,
  onAddTask,
  onCycleStatus,
  onTaskClick,
  activeId,
}: BoardColumnProps) {
  const [adding, setAdding] = useState(false);
  const { setNodeRef, isOver, over } = useDroppable({ id: column.id });
  const ids = useMemo(() => tasks.map((task) => task.id), [tasks]);
  const { scrollRef, itemRef, range } = useWindowedList(ids, estimatedCardHeight, overscanPixels);
  const blocked = tasks.reduce((count, task) => count + (isBlocked(task.status) ? 1 : 0), 0);
  const overHere =
    isOver || (over !== null && (over.data.current?.sortable as { containerId?: unknown } | undefined)?.containerId === column.id);

  const setArea = useCallback(
    (element: HTMLDivElement | null) => {
      setNodeRef(element);
      scrollRef(element);
    },
    [setNodeRef, scrollRef],
  );

  return (
    <section
      aria-label={column.title}
      data-column={column.id}
      className={joinClassNames(
        'flex flex-1 basis-0 flex-col overflow-hidden rounded-xl border border-slate-200 bg-slate-50 dark:border-slate-800 dark:bg-slate-900/60',
        columnMinWidth,
      )}
    >
      {/* One line of one height in every column: the name, its counts and the add button never
          wrap, and the column is never narrower than they need (the Board scrolls sideways). */}
      <header className={joinClassNames('flex h-12 shrink-0 items-center gap-1.5 whitespace-nowrap border-t-2 px-2.5', column.accent)}>
        <h2 className="shrink-0 text-sm font-semibold text-slate-700 dark:text-slate-200">{column.title}</h2>
        <span className="shrink-0 rounded-full bg-slate-200 px-1.5 text-[11px] font-medium text-slate-600 dark:bg-slate-800 dark:text-slate-300">
          {tasks.length}
        </span>
        {blocked > 0 ? (
          <span className="shrink-0 rounded-full bg-red-500/15 px-1.5 text-[11px] font-medium text-red-600 dark:text-red-400">
            {blocked} blocked
          </span>
        ) : null}
        <button type="button" title="Add task" aria-label="Add task" className="icon-button ml-auto h-7 w-7 shrink-0" onClick={() => setAdding(true)}>
          <Plus className="h-4 w-4" aria-hidden />
        </button>
      </header>
      {adding ? <AddForm onAdd={onAddTask} onClose={() => setAdding(false)} /> : null}
      <div
        ref={setArea}
        data-drop-area={column.id}
        className={joinClassNames(
          'min-h-[8rem] flex-1 overflow-y-auto px-2 pb-2 pt-2 transition-colors',
          overHere && 'bg-blue-50 dark:bg-blue-950/30',
        )}
      >
        <SortableContext id={column.id} items={ids} strategy={verticalListSortingStrategy}>
          <div style={{ height: range.before }} aria-hidden />
          {tasks.slice(range.start, range.end).map((task) => (
            <div key={task.id} ref={itemRef(task.id)} className="pb-2">
              <TaskCard task={task} onCycleStatus={onCycleStatus} onClick={onTaskClick} isDragging={task.id === activeId} />
            </div>
          ))}
          <div style={{ height: range.after }} aria-hidden />
        </SortableContext>
        {tasks.length === 0 && !adding ? (
          <button
            type="button"
            onClick={() => setAdding(true)}
            className="w-full rounded-lg border border-dashed border-slate-300 py-3 text-xs text-slate-400 hover:border-slate-400 hover:text-slate-600 dark:border-slate-700 dark:hover:text-slate-300"
          >
            + Add task
          </button>
        ) : null}
      </div>
    </section>
  );
});
