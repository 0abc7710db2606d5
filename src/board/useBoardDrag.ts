import { useCallback, useEffect, useRef, useState } from 'react';
import { KeyboardSensor, PointerSensor, useSensor, useSensors, type DragEndEvent, type DragStartEvent } from '@dnd-kit/core';
import type { Task, TaskColumn } from '../records/types';
import type { WorkspaceStore } from '../store';
import { dropAction } from './dropRules';
import { boardKeyboardCoordinates } from './keyboardMoves';

/** Dragging cards between and within columns, by pointer or by keys. */
export function useBoardDrag(
  byId: ReadonlyMap<string, Task>,
  tasks: readonly Task[],
  moveTask: WorkspaceStore['moveTask'],
  reorderWithinColumn: WorkspaceStore['reorderWithinColumn'],
) {
  const [activeId, setActiveId] = useState<string | null>(null);
  // The handle announces how to drag with the keys (space, arrows, space; Escape cancels), and
  // does it: the keys move the card over the same targets as the pointer, and the drop writes
  // the same move.
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 6 } }),
    useSensor(KeyboardSensor, { coordinateGetter: boardKeyboardCoordinates }),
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

  return { sensors, activeId, onDragStart, onDragEnd, onDragCancel };
}
