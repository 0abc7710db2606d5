import { useCallback, useMemo, useRef, useState } from 'react';
import { DndContext, DragOverlay, rectIntersection } from '@dnd-kit/core';
import type { Task, TaskColumn } from '../records/types';
import type { BoardTaskOperationName, WorkspaceStore } from '../store';
import { joinClassNames } from '../ui/classNames';
import { BoardColumn } from './BoardColumn';
import { boardColumns } from './columns';
import { BoardHeader } from './BoardHeader';
import { DraggedCard } from './TaskCard';
import { TaskDetail } from './TaskDetail';
import { useBoardDrag } from './useBoardDrag';

export type BoardStore = Pick<
  WorkspaceStore,
  'data' | 'downloadFile' | 'registerUnsavedCheck' | 'registerFlush' | 'keepUnsavedText' | 'dropUnsavedText' | 'watchKeptAgain' | BoardTaskOperationName
>;

export interface BoardViewProps {
  store: BoardStore;
  sidebarHidden: boolean;
}

export function BoardView({ store, sidebarHidden }: BoardViewProps) {
  const { getColumnTasks, addTask, updateTask, restoreTask, deleteTask, cycleStatus, moveTask, reorderWithinColumn } = store;
  const tasks = store.data.tasks;
  const [detailId, setDetailId] = useState<string | null>(null);
  const [parkingOpen, setParkingOpen] = useState(false);

  const byId = useMemo(() => new Map(tasks.map((task) => [task.id, task])), [tasks]);
  const addToColumn = useMemo(
    () => new Map(boardColumns.map((column) => [column.id, (title: string) => addTask(title, column.id)])),
    [addTask],
  );
  const { sensors, activeId, onDragStart, onDragEnd, onDragCancel } = useBoardDrag(byId, tasks, moveTask, reorderWithinColumn);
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
  const { registerUnsavedCheck, registerFlush, keepUnsavedText, dropUnsavedText, watchKeptAgain } = store;
  const guard = useMemo(
    () => ({ registerUnsavedCheck, registerFlush, keepUnsavedText, dropUnsavedText, watchKeptAgain }),
    [registerUnsavedCheck, registerFlush, keepUnsavedText, dropUnsavedText, watchKeptAgain],
  );

  return (
    <section aria-label="Board" className="flex h-full min-w-0 flex-1 flex-col bg-white dark:bg-slate-950">
      <BoardHeader
        store={store}
        sidebarHidden={sidebarHidden}
        done={done}
        parked={parked}
        parkingOpen={parkingOpen}
        onToggleParking={() => setParkingOpen((open) => !open)}
      />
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
