// Stand-in: takes exactly the props the root passes and draws an empty panel of the right size,
// so the layout can be wired and tested before the view exists.
import type { WorkspaceStore } from '../store';

/** The store members the Board uses. */
export type BoardStore = Pick<WorkspaceStore, 'data' | 'updateBoardTasks'>;

export interface BoardViewProps {
  store: BoardStore;
  sidebarHidden: boolean;
}

export function BoardView(_props: BoardViewProps) {
  return <section aria-label="Board" className="h-full min-w-0 flex-1" />;
}
