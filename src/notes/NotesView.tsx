// Stand-in: takes exactly the props the root passes and draws an empty panel of the right size,
// so the layout can be wired and tested before the view exists.
import type { WorkspaceStore } from '../store';
import type { NotePage } from '../styles/skins';

export interface OpenRequest {
  path: string;
  id: number;
}

export interface CycleTabRequest {
  id: number;
  direction: 'next' | 'previous';
}

/** The store members the Notes view, its editor, ink layer and Calendar use. */
export type NotesStore = Pick<
  WorkspaceStore,
  | 'data'
  | 'native'
  | 'files'
  | 'dailyConfig'
  | 'externalChange'
  | 'clearExternalChange'
  | 'registerFlush'
  | 'registerPathRemap'
  | 'saveNote'
  | 'reloadDaily'
  | 'saveNoteCopy'
  | 'readFile'
  | 'saveFile'
  | 'createFile'
  | 'renameFile'
  | 'saveFileCopy'
  | 'deleteFile'
  | 'readInk'
  | 'saveInk'
  | 'getDailyTemplate'
>;

export interface NotesViewProps {
  store: NotesStore;
  focusMode: boolean;
  onFocusModeChange: (on: boolean) => void;
  openRequest: OpenRequest | null;
  onOpenRequestHandled: (id: number) => void;
  onActivePathChange: (path: string | null) => void;
  newDraftRequest?: number;
  closeTabRequest?: number;
  cycleTabRequest: CycleTabRequest | null;
  onNewDraftHandled: (value: number) => void;
  onCloseTabHandled: (value: number) => void;
  onCycleTabHandled: (id: number) => void;
  calendarVisible: boolean;
  onToggleCalendar: () => void;
  notePage: NotePage;
  sidebarHidden: boolean;
}

export function NotesView({ calendarVisible }: NotesViewProps) {
  return (
    <div className="flex h-full min-w-0 flex-1">
      <section aria-label="Notes" className="h-full min-w-0 flex-1" />
      {calendarVisible ? (
        <aside aria-label="Calendar" className="hidden h-full w-72 shrink-0 border-l bg-white dark:bg-slate-900 lg:block" />
      ) : null}
    </div>
  );
}
