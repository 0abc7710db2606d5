import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  DndContext,
  DragOverlay,
  KeyboardSensor,
  PointerSensor,
  rectIntersection,
  useSensor,
  useSensors,
  type DragEndEvent,
  type DragStartEvent,
} from '@dnd-kit/core';
import { Archive, Download } from 'lucide-react';
import type { Task, TaskColumn } from '../records/types';
import type { BoardTaskOperationName, WorkspaceStore } from '../store';
import { confirmAction } from '../ui/confirmAction';
import { joinClassNames } from '../ui/classNames';
import { BoardColumn } from './BoardColumn';
import { boardColumns } from './columns';
import { dropAction } from './dropRules';
import { boardExportFileName, boardExportType, exportBoardMarkdown } from './exportBoard';
import { boardKeyboardCoordinates } from './keyboardMoves';
import { MeetingTimer } from './MeetingTimer';
import { DraggedCard } from './TaskCard';
import { TaskDetail } from './TaskDetail';

export type BoardStore = Pick<
  WorkspaceStore,
  'data' | 'downloadFile' | 'registerUnsavedCheck' | 'registerFlush' | 'keepUnsavedText' | 'dropUnsavedText' | BoardTaskOperationName
>;

export interface BoardViewProps {
  store: BoardStore;
  sidebarHidden: boolean;
}

function clearQuestion(count: number): string {
  return count === 1
    ? 'Remove 1 completed task from the Board?'
    : `Remove ${count} completed tasks from the Board?`;
}

async function downloadBoard(store: BoardStore, tasks: readonly Task[]): Promise<void> {
  const outcome = await store.downloadFile(boardExportFileName(), exportBoardMarkdown(tasks), boardExportType);
  // A share sheet the user closed answers no error: that is a choice, not a failure.
  if (!outcome.downloaded && outcome.error) window.alert(`The Board could not be downloaded: ${outcome.error}`);
}

export function BoardView({ store, sidebarHidden }: BoardViewProps) {
  const { getColumnTasks, addTask, updateTask, restoreTask, deleteTask, cycleStatus, moveTask, reorderWithinColumn, clearDone } = store;
  const tasks = store.data.tasks;
  const [activeId, setActiveId] = useState<string | null>(null);
  const [detailId, setDetailId] = useState<string | null>(null);
  const [parkingOpen, setParkingOpen] = useState(false);

  // The handle announces how to drag with the keys (space, arrows, space; Escape cancels), and
  // does it: the keys move the card over the same targets as the pointer, and the drop writes
  // the same move.
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 6 } }),
    useSensor(KeyboardSensor, { coordinateGetter: boardKeyboardCoordinates }),
  );
  const byId = useMemo(() => new Map(tasks.map((task) => [task.id, task])), [tasks]);
  const addToColumn = useMemo(
    () => new Map(boardColumns.map((column) => [column.id, (title: string) => void addTask(title, column.id)])),
    [addTask],
  );
  const onCycleStatus = useCallback((id: string) => void cycleStatus(id), [cycleStatus]);

  const done = tasks.reduce((count, task) => count + (task.status === 'done' ? 1 : 0), 0);
  const parked = tasks.reduce((count, task) => count + (task.column === 'col_parking' ? 1 : 0), 0);
  const columns = parkingOpen ? boardColumns : boardColumns.filter((column) => column.id !== 'col_parking');
  const activeTask = activeId === null ? undefined : byId.get(activeId);
  // The detail stays on a task that went from the Board while it held typed text: the task as
  // it was last seen, so the text can be put back with it.
  const lastDetailTask = useRef<Task | null>(null);
  const foundDetail = detailId === null ? undefined : byId.get(detailId);
  if (foundDetail) lastDetailTask.current = foundDetail;
  const detailTask = foundDetail ?? (lastDetailTask.current?.id === detailId ? lastDetailTask.current : undefined);
  const closeDetail = useCallback(() => setDetailId(null), []);
  const { registerUnsavedCheck, registerFlush, keepUnsavedText, dropUnsavedText } = store;
  const guard = useMemo(
    () => ({ registerUnsavedCheck, registerFlush, keepUnsavedText, dropUnsavedText }),
    [registerUnsavedCheck, registerFlush, keepUnsavedText, dropUnsavedText],
  );

  const byKeyboard = useRef(false);
  const [keyboardMoved, setKeyboardMoved] = useState<{ id: string; column: TaskColumn } | null>(null);
  const onDragStart = useCallback((event: DragStartEvent) => {
    byKeyboard.current = event.activatorEvent instanceof KeyboardEvent;
    setActiveId(String(event.active.id));
  }, []);
  const onDragCancel = useCallback(() => setActiveId(null), []);
  const onDragEnd = useCallback(
    (event: DragEndEvent) => {
      setActiveId(null);
      const action = dropAction(String(event.active.id), event.over ? String(event.over.id) : null, byId);
      if (action.kind === 'move') {
        void moveTask(action.id, action.column, action.afterId);
        if (byKeyboard.current) setKeyboardMoved({ id: action.id, column: action.column });
      } else if (action.kind === 'reorder') void reorderWithinColumn(action.column, action.activeId, action.overId);
    },
    [byId, moveTask, reorderWithinColumn],
  );
  // A card moved to another column with the keys is drawn anew there once the move is written;
  // its handle takes the focus back, so the keys go on moving it.
  useEffect(() => {
    if (!keyboardMoved) return;
    const handle = document.querySelector<HTMLElement>(
      `[data-drop-area="${CSS.escape(keyboardMoved.column)}"] [data-task-id="${CSS.escape(keyboardMoved.id)}"] [aria-label="Drag to reorder"]`,
    );
    if (!handle) return;
    setKeyboardMoved(null);
    if (document.activeElement === null || document.activeElement === document.body) handle.focus();
  }, [keyboardMoved, tasks]);

  const onClearDone = async () => {
    if (await confirmAction(clearQuestion(done))) void clearDone();
  };

  return (
    <section aria-label="Board" className="flex h-full min-w-0 flex-1 flex-col bg-white dark:bg-slate-950">
      <header
        className={joinClassNames(
          'flex flex-wrap items-center gap-3 border-b border-slate-200 py-3 pr-5 dark:border-slate-800',
          sidebarHidden ? 'pl-14' : 'pl-5',
        )}
      >
        <div className="mr-auto min-w-0">
          <p className="text-[11px] font-medium uppercase tracking-wide text-slate-400">Secondary view</p>
          <h1 className="text-lg font-semibold text-slate-900 dark:text-slate-100">Board</h1>
        </div>
        <span className="text-xs text-slate-500 dark:text-slate-400">
          {tasks.length} tasks · {done} done
        </span>
        {done > 0 ? (
          <button type="button" className="quiet-button" onClick={() => void onClearDone()}>
            Clear done
          </button>
        ) : null}
        <button type="button" className="quiet-button" onClick={() => void downloadBoard(store, tasks)}>
          <Download className="h-3.5 w-3.5" aria-hidden />
          Download Board .md
        </button>
        <button type="button" className="quiet-button" onClick={() => setParkingOpen((open) => !open)}>
          <Archive className="h-3.5 w-3.5" aria-hidden />
          {parkingOpen ? 'Collapse Parking Lot' : `Parking Lot (${parked})`}
        </button>
        <MeetingTimer tasks={tasks} />
      </header>
      <DndContext
        sensors={sensors}
        collisionDetection={rectIntersection}
        onDragStart={onDragStart}
        onDragEnd={onDragEnd}
        onDragCancel={onDragCancel}
      >
        <div className="min-h-0 flex-1 overflow-x-auto p-4">
          <div className={joinClassNames('flex h-full gap-3', parkingOpen ? 'min-w-[920px]' : 'min-w-[720px]')}>
            {columns.map((column) => (
              <BoardColumn
                key={column.id}
                column={column}
                tasks={getColumnTasks(column.id as TaskColumn)}
                onAddTask={addToColumn.get(column.id)!}
                onCycleStatus={onCycleStatus}
                onTaskClick={setDetailId}
                activeId={activeId}
              />
            ))}
          </div>
        </div>
        {/* The dropped card is drawn in its new place at once; flying the copy back to where the
            drag began would show it in the column it just left. */}
        <DragOverlay dropAnimation={null}>{activeTask ? <DraggedCard task={activeTask} /> : null}</DragOverlay>
      </DndContext>
      {detailTask ? (
        <TaskDetail
          key={detailTask.id}
          task={detailTask}
          removed={foundDetail === undefined}
          onClose={closeDetail}
          onUpdate={(patch, guard) => updateTask(detailTask.id, patch, guard)}
          onRestore={restoreTask}
          guard={guard}
          onDelete={() => {
            void deleteTask(detailTask.id);
            setDetailId(null);
          }}
          onCycleStatus={() => void cycleStatus(detailTask.id)}
        />
      ) : null}
    </section>
  );
}
