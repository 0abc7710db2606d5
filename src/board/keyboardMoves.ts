import type { ClientRect, DroppableContainer, KeyboardCoordinateGetter } from '@dnd-kit/core';
import { sortableKeyboardCoordinates } from '@dnd-kit/sortable';

const centreX = (rect: ClientRect) => rect.left + rect.width / 2;

/**
 * Which targets an arrow key may reach from the dragged card: up and down stay in its column,
 * left and right go to another column. The library's own choice counts a card of the same
 * column as "to the right" when it sits half a pixel further right, so Right could move the
 * card up its own column.
 */
function reachable(code: string, from: ClientRect, rect: ClientRect): boolean {
  const half = from.width / 2;
  switch (code) {
    case 'ArrowRight':
      return centreX(rect) > centreX(from) + half;
    case 'ArrowLeft':
      return centreX(rect) < centreX(from) - half;
    case 'ArrowUp':
    case 'ArrowDown':
      return rect.left <= centreX(from) && centreX(from) <= rect.left + rect.width;
    default:
      return true;
  }
}

/** The arrow keys of a keyboard drag on the Board. */
export const boardKeyboardCoordinates: KeyboardCoordinateGetter = (event, args) => {
  const { collisionRect, droppableRects, droppableContainers } = args.context;
  if (!collisionRect) return sortableKeyboardCoordinates(event, args);
  const enabled = droppableContainers.getEnabled().filter((entry: DroppableContainer) => {
    const rect = droppableRects.get(entry.id);
    return rect !== undefined && reachable(event.code, collisionRect, rect);
  });
  // The library reads only these two of the map.
  const limited = {
    getEnabled: () => enabled,
    get: (id: Parameters<typeof droppableContainers.get>[0]) => droppableContainers.get(id),
  } as unknown as typeof droppableContainers;
  return sortableKeyboardCoordinates(event, { ...args, context: { ...args.context, droppableContainers: limited } });
};
