import { useEffect, useRef } from 'react';
import { setActiveTab, type NotesCore, type NotesViewProps } from './notes-state';
import { focusEditorAfter, focusEditorSoon } from './focus';
import { closeTab, newDraft, openDocument } from './opening';
import { cycleActivePath } from './tabs';

/**
 * Acts once on each request the root hands down. A request is a new object or a number; the
 * root clears it once handled, and its numbers restart at 1, so a cleared request forgets the last.
 */
function useEachRequest<T>(request: T | null | undefined, act: (request: T) => void): void {
  const handled = useRef<T | null>(null);
  const latest = useRef(act);
  latest.current = act;
  useEffect(() => {
    if (!request) {
      handled.current = null;
      return;
    }
    if (handled.current === request) return;
    handled.current = request;
    latest.current(request);
  }, [request]);
}

export function useRootRequests(core: NotesCore, props: NotesViewProps): void {
  useEachRequest(props.openRequest, (request) => {
    focusEditorAfter(
      core,
      openDocument(core, request.path).finally(() => core.live.onOpenRequestHandled(request.id)),
    );
  });
  useEachRequest(props.newDraftRequest, (request) => {
    newDraft(core);
    core.live.onNewDraftHandled(request);
    focusEditorSoon(core);
  });
  useEachRequest(props.closeTabRequest, (request) => {
    const path = core.state.get().activePath;
    focusEditorAfter(
      core,
      (path === null ? Promise.resolve() : closeTab(core, path)).finally(() => core.live.onCloseTabHandled(request)),
    );
  });
  useEachRequest(props.cycleTabRequest, (request) => {
    const { tabs, activePath } = core.state.get();
    const next = cycleActivePath(tabs, activePath, request.direction);
    if (next !== activePath) setActiveTab(core, next);
    core.live.onCycleTabHandled(request.id);
    focusEditorSoon(core);
  });
}
