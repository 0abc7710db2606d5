import { PanelLeftOpen } from 'lucide-react';
import type { WorkspaceStore } from '../store';
import { BoardView } from '../board/BoardView';
import { NotesView } from '../notes/NotesView';
import type { NotePage } from '../styles/skins';
import { Banner } from '../ui/Banner';
import type { AppView } from '../ui/view-types';
import type { Panels } from './panel-visibility';
import type { NotesRequestProps } from './useNotesRequests';

export interface ViewAreaProps {
  store: WorkspaceStore;
  view: AppView;
  /** Tells apart the Workspaces the views are shown for: another one mounts them afresh. */
  workspaceIdentity: string;
  focusMode: boolean;
  onFocusModeChange: (focusMode: boolean) => void;
  /** The panels as stored, and as shown (focus mode hides both). */
  panels: Panels;
  visible: Panels;
  onShowSidebar: () => void;
  onToggleCalendar: () => void;
  notesRequests: NotesRequestProps;
  notePage: NotePage;
}

/** The window's main area: the store's message, and the Notes view and the Board, one shown. */
export function ViewArea(props: ViewAreaProps) {
  const { store, view, workspaceIdentity, focusMode, panels, visible } = props;
  const bannerText = store.lastError ?? (store.warnings.length > 0 ? store.warnings.join(' ') : null);
  const dailyKey = `${store.dailyConfig.folder}\u0000${store.dailyConfig.layout}`;
  return (
    <main className="relative flex min-w-0 flex-1 flex-col overflow-hidden">
      {!focusMode && !panels.leftVisible ? (
        <button
          type="button"
          className="icon-button absolute left-2 top-2 z-20"
          title="Show sidebar (Cmd/Ctrl+\)"
          aria-label="Show sidebar"
          onClick={props.onShowSidebar}
        >
          <PanelLeftOpen size={17} aria-hidden="true" />
        </button>
      ) : null}

      {bannerText !== null ? (
        <Banner
          text={bannerText}
          onDismiss={store.lastError !== null ? store.clearError : undefined}
          inset={!focusMode && !panels.leftVisible}
        />
      ) : null}

      <div className={view === 'workspace' ? 'flex min-h-0 flex-1' : 'hidden'} aria-hidden={view !== 'workspace'}>
        <NotesView
          key={`${workspaceIdentity}\u0000${dailyKey}`}
          store={store}
          focusMode={focusMode && view === 'workspace'}
          onFocusModeChange={props.onFocusModeChange}
          {...props.notesRequests}
          calendarVisible={visible.rightVisible}
          onToggleCalendar={props.onToggleCalendar}
          notePage={props.notePage}
          sidebarHidden={!visible.leftVisible}
        />
      </div>

      <div className={view === 'board' ? 'flex min-h-0 flex-1' : 'hidden'} aria-hidden={view !== 'board'}>
        <BoardView key={workspaceIdentity} store={store} sidebarHidden={!visible.leftVisible} />
      </div>
    </main>
  );
}
