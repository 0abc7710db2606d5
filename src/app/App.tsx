import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { PanelLeftOpen } from 'lucide-react';
import type { WorkspaceCandidate } from '../records/types';
import { useWorkspaceStore, type OperationResult } from '../store';
import { ChooseWorkspaceScreen } from '../first-run/ChooseWorkspaceScreen';
import { notePageStorageKey, parseNotePage, resolveSkin, shownSkinStorageKey, skinStorageKey, type NotePage, type Skin } from '../styles/skins';
import { panelsStorageKey, parsePanels, visiblePanels, type Panels } from './panels';
import { tabShortcutAction } from './shortcuts';
import { UnsavedCloseDialog } from './UnsavedCloseDialog';
import { BoardView } from '../board/BoardView';
import { NoteMenu } from '../notes/NoteMenu';
import { useActivePath, type NotesState } from '../notes/notes-state';
import { NotesView, type CycleTabRequest, type OpenRequest } from '../notes/NotesView';
import { SettingsDialog } from '../settings/SettingsDialog';
import { FolderDialog, type FolderDialogState } from '../sidebar/FolderDialog';
import { FolderMenu } from '../sidebar/FolderMenu';
import { Sidebar } from '../sidebar/Sidebar';
import { Banner } from '../ui/Banner';
import { keyOf } from '../ui/keys';
import { readStoredValue, writeStoredValue } from '../ui/storage';
import { Tooltips } from '../ui/Tooltips';
import type { AppView, Position } from '../ui/view-types';

interface ContextMenu {
  path: string;
  x: number;
  y: number;
}

interface FirstRunState {
  typedPath: string;
  inspection: WorkspaceCandidate | null;
}

export function App() {
  const store = useWorkspaceStore();
  const [view, setView] = useState<AppView>('workspace');
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [firstRun, setFirstRun] = useState<FirstRunState>({ typedPath: '', inspection: null });
  const [focusMode, setFocusMode] = useState(false);
  const [panels, setPanels] = useState<Panels>(() => parsePanels(readStoredValue(panelsStorageKey)));
  const [openRequest, setOpenRequest] = useState<OpenRequest | null>(null);
  const [notesScreen, setNotesScreen] = useState<NotesState | null>(null);
  const [newDraftRequest, setNewDraftRequest] = useState(0);
  const [closeTabRequest, setCloseTabRequest] = useState(0);
  const [cycleTabRequest, setCycleTabRequest] = useState<CycleTabRequest | null>(null);
  const [noteMenu, setNoteMenu] = useState<ContextMenu | null>(null);
  const [folderMenu, setFolderMenu] = useState<ContextMenu | null>(null);
  const [folderDialog, setFolderDialog] = useState<FolderDialogState | null>(null);
  const [skinId, setSkinId] = useState<string | null>(() => readStoredValue(skinStorageKey));
  const [notePage, setNotePage] = useState<NotePage>(() => parseNotePage(readStoredValue(notePageStorageKey)));

  const activeFilePath = useActivePath(notesScreen);
  const skin = resolveSkin(skinId, store.data.settings.theme);
  const visible = visiblePanels(panels, focusMode);
  const status = store.workspaceStatus;
  const workspaceIdentity = status?.path || 'browser-workspace';

  // Until start-up has read the Workspace its theme is only the default one, so the document
  // keeps what the shell's script painted from the remembered values: a light Workspace does not
  // flash dark while it loads. A layout effect, so the mode is right before this render paints.
  const started = store.ready;
  useLayoutEffect(() => {
    if (!started) return;
    const root = document.documentElement;
    root.classList.toggle('dark', skin.mode === 'dark');
    root.setAttribute('data-skin', skin.id);
  }, [started, skin.id, skin.mode]);

  // The next start paints its first frame, the window's and the page's, with the skin on screen now.
  const { rememberWindowMode, disableScribble } = store;
  useEffect(() => {
    if (!started) return;
    writeStoredValue(shownSkinStorageKey, skin.id);
    rememberWindowMode(skin.mode).catch(() => undefined);
  }, [started, rememberWindowMode, skin.id, skin.mode]);

  useEffect(() => {
    writeStoredValue(panelsStorageKey, JSON.stringify(panels));
  }, [panels]);

  const mobile = status?.mobile === true;
  useEffect(() => {
    if (!mobile) return undefined;
    const disable = () => {
      disableScribble().catch(() => undefined);
    };
    disable();
    document.addEventListener('visibilitychange', disable);
    return () => document.removeEventListener('visibilitychange', disable);
  }, [mobile, disableScribble]);

  const showView = useCallback((next: AppView) => {
    setSettingsOpen(false);
    setFocusMode(false);
    setView(next);
  }, []);

  const openFile = useCallback((path: string) => {
    setFocusMode(false);
    setView('workspace');
    setOpenRequest((previous) => ({ path, id: (previous?.id ?? 0) + 1 }));
  }, []);

  const newTab = useCallback(() => {
    setSettingsOpen(false);
    setFocusMode(false);
    setView('workspace');
    setNewDraftRequest((count) => count + 1);
  }, []);

  const setLeftVisible = useCallback((leftVisible: boolean | ((current: boolean) => boolean)) => {
    setPanels((current) => {
      const next = typeof leftVisible === 'function' ? leftVisible(current.leftVisible) : leftVisible;
      return next === current.leftVisible ? current : { ...current, leftVisible: next };
    });
  }, []);

  const layoutShown = store.ready && !(store.native && (!status || status.state !== 'ready'));

  // The listener is installed once; it reads the view and the dialog state through a ref so a
  // key press always sees what is on screen now.
  const shortcutState = useRef({ view, settingsOpen, layoutShown });
  shortcutState.current = { view, settingsOpen, layoutShown };
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const command = event.ctrlKey || event.metaKey;
      const { layoutShown: shown } = shortcutState.current;
      const key = keyOf(event);
      if (command && !event.shiftKey && key === '\\') {
        event.preventDefault();
        if (shown) setLeftVisible((current) => !current);
        return;
      }
      const action = tabShortcutAction(key, event.ctrlKey, event.metaKey, event.shiftKey);
      if (!action) return;
      // Swallowed even when it does not apply here, so the browser never closes or opens a
      // window behind the user's back.
      event.preventDefault();
      // Without the layout there is no Notes view: a request would wait for the next Workspace
      // to open and act there (close its Daily tab, open a stray draft).
      if (!shown) return;
      if (action === 'new-tab') {
        newTab();
        return;
      }
      const { view: currentView, settingsOpen: settingsShown } = shortcutState.current;
      if (currentView !== 'workspace' || settingsShown) return;
      if (action === 'close-tab') {
        setCloseTabRequest((count) => count + 1);
      } else {
        const direction = action === 'next-tab' ? 'next' : 'previous';
        setCycleTabRequest((previous) => ({ id: (previous?.id ?? 0) + 1, direction }));
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [newTab, setLeftVisible]);

  const { setTheme } = store;
  const selectSkin = useCallback(
    (chosen: Skin): Promise<OperationResult> => {
      setSkinId(chosen.id);
      writeStoredValue(skinStorageKey, chosen.id);
      return setTheme(chosen.mode);
    },
    [setTheme],
  );

  const changeNotePage = useCallback((next: NotePage) => {
    setNotePage(next);
    writeStoredValue(notePageStorageKey, JSON.stringify(next));
  }, []);

  if (!store.ready) {
    return (
      <div className="flex h-[100dvh] items-center justify-center bg-slate-50 text-sm text-slate-500 dark:bg-slate-950 dark:text-slate-400">
        Preparing your local workspace…
      </div>
    );
  }

  if (store.native && (!status || status.state !== 'ready')) {
    return (
      <ChooseWorkspaceScreen
        store={store}
        typedPath={firstRun.typedPath}
        onTypedPathChange={(path) =>
          setFirstRun((current) => (current.typedPath === path ? current : { typedPath: path, inspection: null }))
        }
        inspection={firstRun.inspection}
        onInspection={(candidate) => setFirstRun((current) => ({ ...current, inspection: candidate }))}
      />
    );
  }

  const bannerText = store.lastError ?? (store.warnings.length > 0 ? store.warnings.join(' ') : null);
  const dailyKey = `${store.dailyConfig.folder}\u0000${store.dailyConfig.layout}`;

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
          onContextFile={(path: string, position: Position) => setNoteMenu({ path, ...position })}
          onContextFolder={(path: string, position: Position) => setFolderMenu({ path, ...position })}
          onNewFolder={() => setFolderDialog({ mode: 'create', parent: '' })}
          onSearchNotes={store.searchNotes}
        />
      ) : null}

      <main className="relative flex min-w-0 flex-1 flex-col overflow-hidden">
        {!focusMode && !panels.leftVisible ? (
          <button
            type="button"
            className="icon-button absolute left-2 top-2 z-20"
            title="Show sidebar (Cmd/Ctrl+\)"
            aria-label="Show sidebar"
            onClick={() => setLeftVisible(true)}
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
            onFocusModeChange={setFocusMode}
            openRequest={openRequest}
            onOpenRequestHandled={(id) => setOpenRequest((current) => (current?.id === id ? null : current))}
            onScreen={setNotesScreen}
            newDraftRequest={newDraftRequest || undefined}
            closeTabRequest={closeTabRequest || undefined}
            cycleTabRequest={cycleTabRequest}
            onNewDraftHandled={(value) => setNewDraftRequest((current) => (current === value ? 0 : current))}
            onCloseTabHandled={(value) => setCloseTabRequest((current) => (current === value ? 0 : current))}
            onCycleTabHandled={(id) => setCycleTabRequest((current) => (current?.id === id ? null : current))}
            calendarVisible={visible.rightVisible}
            onToggleCalendar={() => setPanels((current) => ({ ...current, rightVisible: !current.rightVisible }))}
            notePage={notePage}
            sidebarHidden={!visible.leftVisible}
          />
        </div>

        <div className={view === 'board' ? 'flex min-h-0 flex-1' : 'hidden'} aria-hidden={view !== 'board'}>
          <BoardView key={workspaceIdentity} store={store} sidebarHidden={!visible.leftVisible} />
        </div>
      </main>

      {store.unkeptAtEnd !== null ? (
        <UnsavedCloseDialog
          titles={store.unkeptAtEnd}
          heading="Harrowmere was asked to end, but some text could not be kept"
          explanation="The text of these notes could not be saved, and no recovery copy of it could be written. The window stays open so that nothing is lost: copy the text somewhere safe, or free some space and close again."
          onKeepEditing={store.keepEditing}
          onCloseAnyway={store.closeAnyway}
        />
      ) : store.unsavedAtClose !== null ? (
        <UnsavedCloseDialog titles={store.unsavedAtClose} onKeepEditing={store.keepEditing} onCloseAnyway={store.closeAnyway} />
      ) : null}
      {settingsOpen ? (
        <SettingsDialog
          store={store}
          skin={skin}
          notePage={notePage}
          onClose={() => setSettingsOpen(false)}
          onSetSkin={selectSkin}
          onSetNotePage={changeNotePage}
        />
      ) : null}

      {folderMenu ? (
        <FolderMenu
          menu={folderMenu}
          onNewFolder={(parent) => setFolderDialog({ mode: 'create', parent })}
          onMove={(path) => setFolderDialog({ mode: 'move', path })}
          onClose={() => setFolderMenu(null)}
        />
      ) : null}

      {folderDialog ? (
        <FolderDialog
          state={folderDialog}
          onCreate={async (path) => {
            await store.createFolder(path);
            setFolderDialog(null);
          }}
          onMove={async (from, to) => {
            await store.moveFolder(from, to);
            setFolderDialog(null);
          }}
          onCancel={() => setFolderDialog(null)}
        />
      ) : null}

      {store.native ? <Tooltips /> : null}

      {noteMenu ? (
        <NoteMenu
          path={noteMenu.path}
          position={{ x: noteMenu.x, y: noteMenu.y }}
          onOpen={openFile}
          onOpenInNewTab={openFile}
          onClose={() => setNoteMenu(null)}
        />
      ) : null}
    </div>
  );
}
