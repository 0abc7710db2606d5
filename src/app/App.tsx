import { useCallback, useState } from 'react';
import { useWorkspaceStore } from '../store';
import { useActivePath } from '../notes/notes-state';
import { SettingsDialog } from '../settings/SettingsDialog';
import { Sidebar } from '../sidebar/Sidebar';
import { Tooltips } from '../ui/Tooltips';
import type { AppView } from '../ui/view-types';
import { CloseQuestions } from './CloseQuestions';
import { visiblePanels } from './panel-visibility';
import { FirstRun, Preparing, type FirstRunState } from './StartScreens';
import { useAppearance } from './useAppearance';
import { useNotesRequests } from './useNotesRequests';
import { usePanels } from './usePanels';
import { useScribbleOff } from './useScribbleOff';
import { useWindowShortcuts } from './useWindowShortcuts';
import { ViewArea } from './ViewArea';
import { FolderMenus, NoteMenus, useWindowMenus } from './WindowMenus';

/** The window: the start-up screens, or the sidebar beside the views with their dialogs and menus. */
export function App() {
  const store = useWorkspaceStore();
  const [view, setView] = useState<AppView>('workspace');
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [focusMode, setFocusMode] = useState(false);
  const [firstRun, setFirstRun] = useState<FirstRunState>({ typedPath: '', inspection: null });
  const { panels, setLeftVisible, toggleCalendar } = usePanels();
  const appearance = useAppearance(store);
  const notes = useNotesRequests();
  const menus = useWindowMenus();
  useScribbleOff(store);

  const activeFilePath = useActivePath(notes.notesScreen);
  const visible = visiblePanels(panels, focusMode);
  const status = store.workspaceStatus;
  const workspaceIdentity = status?.path || 'browser-workspace';

  const showView = useCallback((next: AppView) => {
    setSettingsOpen(false);
    setFocusMode(false);
    setView(next);
  }, []);

  const { requestOpen, requestNewDraft } = notes;
  const openFile = useCallback(
    (path: string) => {
      setFocusMode(false);
      setView('workspace');
      requestOpen(path);
    },
    [requestOpen],
  );

  const newTab = useCallback(() => {
    setSettingsOpen(false);
    setFocusMode(false);
    setView('workspace');
    requestNewDraft();
  }, [requestNewDraft]);

  const chooserShown = store.native && (!status || status.state !== 'ready');
  const layoutShown = store.ready && !chooserShown;
  useWindowShortcuts(
    { view, settingsOpen, layoutShown },
    { setLeftVisible, newTab, closeTab: notes.requestCloseTab, cycleTab: notes.requestCycleTab },
  );

  if (!store.ready) return <Preparing />;
  if (chooserShown) return <FirstRun store={store} state={firstRun} onChange={setFirstRun} />;

  return (
    <div className="flex h-[100dvh] overflow-hidden bg-slate-50 text-slate-900 dark:bg-slate-950 dark:text-slate-100">
      {visible.leftVisible ? (
        <Sidebar
          key={workspaceIdentity}
          view={view}
          workspaceName={store.data.workspace.name}
          workspaceIdentity={workspaceIdentity}
          onViewChange={showView}
          onOpenSettings={() => setSettingsOpen(true)}
          onCollapse={() => setLeftVisible(false)}
          files={store.files}
          directories={store.directories}
          native={store.native}
          activeFilePath={activeFilePath}
          onOpenFile={openFile}
          onRefreshFiles={() => {
            store.refreshWorkspaceFiles().catch(() => undefined);
          }}
          onContextFile={menus.openNoteMenu}
          onContextFolder={menus.openFolderMenu}
          onNewFolder={() => menus.showFolderDialog({ mode: 'create', parent: '' })}
          onSearchNotes={store.searchNoteFiles}
        />
      ) : null}

      <ViewArea
        store={store}
        view={view}
        workspaceIdentity={workspaceIdentity}
        focusMode={focusMode}
        onFocusModeChange={setFocusMode}
        panels={panels}
        visible={visible}
        onShowSidebar={() => setLeftVisible(true)}
        onToggleCalendar={toggleCalendar}
        notesRequests={notes.props}
        notePage={appearance.notePage}
      />

      <CloseQuestions store={store} />
      {settingsOpen ? (
        <SettingsDialog
          store={store}
          skin={appearance.skin}
          notePage={appearance.notePage}
          onClose={() => setSettingsOpen(false)}
          onSetSkin={appearance.selectSkin}
          onSetNotePage={appearance.changeNotePage}
        />
      ) : null}
      <FolderMenus menus={menus} store={store} />
      {store.native ? <Tooltips /> : null}
      <NoteMenus menus={menus} onOpenFile={openFile} />
    </div>
  );
}
