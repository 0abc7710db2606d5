import { useEffect, useRef } from 'react';
import { setActiveTab, type CycleTabRequest, type NotesCore, type NotesViewProps, type OpenRequest } from './core';
import { closeTab, newDraft, openDocument } from './opening';
import { cycleActivePath } from './tabs';

/** Acts once on each new request object the root hands down; the root's ids restart at 1. */
export function useRootRequests(core: NotesCore, props: NotesViewProps): void {
  const { openRequest, newDraftRequest, closeTabRequest, cycleTabRequest } = props;

  const handledOpen = useRef<OpenRequest | null>(null);
  useEffect(() => {
    if (!openRequest || handledOpen.current === openRequest) return;
    handledOpen.current = openRequest;
    void openDocument(core, openRequest.path).finally(() => core.live.onOpenRequestHandled(openRequest.id));
  }, [core, openRequest]);

  const handledDraft = useRef<number | undefined>(undefined);
  useEffect(() => {
    if (!newDraftRequest) {
      handledDraft.current = undefined;
      return;
    }
    if (handledDraft.current === newDraftRequest) return;
    handledDraft.current = newDraftRequest;
    newDraft(core);
    core.live.onNewDraftHandled(newDraftRequest);
  }, [core, newDraftRequest]);

  const handledClose = useRef<number | undefined>(undefined);
  useEffect(() => {
    if (!closeTabRequest) {
      handledClose.current = undefined;
      return;
    }
    if (handledClose.current === closeTabRequest) return;
    handledClose.current = closeTabRequest;
    const path = core.state.get().activePath;
    void (path === null ? Promise.resolve() : closeTab(core, path)).finally(() => core.live.onCloseTabHandled(closeTabRequest));
  }, [core, closeTabRequest]);

  const handledCycle = useRef<CycleTabRequest | null>(null);
  useEffect(() => {
    if (!cycleTabRequest || handledCycle.current === cycleTabRequest) return;
    handledCycle.current = cycleTabRequest;
    const { tabs, activePath } = core.state.get();
    const next = cycleActivePath(tabs, activePath, cycleTabRequest.direction);
    if (next !== activePath) setActiveTab(core, next);
    core.live.onCycleTabHandled(cycleTabRequest.id);
  }, [core, cycleTabRequest]);
}
