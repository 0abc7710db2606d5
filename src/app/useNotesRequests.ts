import { useCallback, useState } from 'react';
import type { NotesState } from '../notes/notes-state';
import type { CycleTabRequest, NotesViewProps, OpenRequest } from '../notes/NotesView';

export type NotesRequestProps = Pick<
  NotesViewProps,
  | 'openRequest'
  | 'onOpenRequestHandled'
  | 'onScreen'
  | 'newDraftRequest'
  | 'closeTabRequest'
  | 'cycleTabRequest'
  | 'onNewDraftHandled'
  | 'onCloseTabHandled'
  | 'onCycleTabHandled'
>;

/**
 * What the rest of the window asks of the Notes view (open a note, a new draft, close or cycle
 * tabs), each held until the view says it has acted, so that a request made while the view is
 * remounted for another Workspace waits for it; and the view's state, for the sidebar's
 * highlight of the active note.
 */
export function useNotesRequests() {
  const [openRequest, setOpenRequest] = useState<OpenRequest | null>(null);
  const [notesScreen, setNotesScreen] = useState<NotesState | null>(null);
  const [newDraftRequest, setNewDraftRequest] = useState(0);
  const [closeTabRequest, setCloseTabRequest] = useState(0);
  const [cycleTabRequest, setCycleTabRequest] = useState<CycleTabRequest | null>(null);

  const requestOpen = useCallback((path: string) => {
    setOpenRequest((previous) => ({ path, id: (previous?.id ?? 0) + 1 }));
  }, []);
  const requestNewDraft = useCallback(() => setNewDraftRequest((count) => count + 1), []);
  const requestCloseTab = useCallback(() => setCloseTabRequest((count) => count + 1), []);
  const requestCycleTab = useCallback((direction: CycleTabRequest['direction']) => {
    setCycleTabRequest((previous) => ({ id: (previous?.id ?? 0) + 1, direction }));
  }, []);

  const props: NotesRequestProps = {
    openRequest,
    onOpenRequestHandled: (id) => setOpenRequest((current) => (current?.id === id ? null : current)),
    onScreen: setNotesScreen,
    newDraftRequest: newDraftRequest || undefined,
    closeTabRequest: closeTabRequest || undefined,
    cycleTabRequest,
    onNewDraftHandled: (value) => setNewDraftRequest((current) => (current === value ? 0 : current)),
    onCloseTabHandled: (value) => setCloseTabRequest((current) => (current === value ? 0 : current)),
    onCycleTabHandled: (id) => setCycleTabRequest((current) => (current?.id === id ? null : current)),
  };
  return { props, notesScreen, requestOpen, requestNewDraft, requestCloseTab, requestCycleTab };
}
