import { useEffect, useLayoutEffect, useState } from 'react';
import { localDateKey } from '../paths/calendar-dates';
import { keyOf } from '../ui/keys';
import { dailyNotePath } from '../paths/workspace-paths';
import { createNotesCore, type NotesViewProps } from './notes-state';
import { ConflictDialog, DraftDialog, ImportDialog } from './dialogs';
import { importIntoActiveNote } from './importing';
import { startRename } from './naming';
import { FocusExit, NotesHeader } from './NotesHeader';
import { openDocument } from './opening';
import { handleExternalChange } from './outside-changes';
import { CalendarPane } from './CalendarPane';
import { EditorPanel } from './EditorPanel';
import { NoticeBar } from './NoticeBar';
import { useRootRequests } from './root-requests';
import { retryFailedSaves } from './retrying';
import { useStoreRegistration } from './store-registration';
import { useTabPlaceRestore } from './tab-place';
import { TabStrip } from './TabStrip';
import { watchToday } from './today';

export type { CycleTabRequest, NotesStore, NotesViewProps, OpenRequest } from './notes-state';

export function NotesView(props: NotesViewProps) {
  const { store, focusMode } = props;
  const [core] = useState(() => createNotesCore(props));
  // Timers and finished reads act on the latest props, not on the render they started in.
  core.live = props;

  useEffect(() => {
    const change = store.externalChange;
    if (change) void handleExternalChange(core, change);
  }, [core, store.externalChange]);

  useStoreRegistration(core);

  // The Workspace's files changed (space freed, a drive back): a failed save need not wait its turn.
  useEffect(() => retryFailedSaves(core), [core, store.files]);

  // Today's Daily note opens with the view. Asked for before the view's first frame is drawn,
  // so that its reading overlaps the drawing rather than following it.
  useLayoutEffect(() => {
    void openDocument(core, dailyNotePath(localDateKey(), core.live.store.dailyConfig));
  }, [core]);

  useRootRequests(core, props);

  useEffect(() => {
    core.live.onScreen?.(core.state);
    return () => core.live.onScreen?.(null);
  }, [core]);

  // Past midnight the "Today" tab and the Calendar's today move to the new date.
  useEffect(() => watchToday(core.state.get().today, (today) => core.state.set({ today })), [core]);

  // F2 renames the active note from anywhere in the window.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (keyOf(event) !== 'F2' || core.state.get().renameField) return;
      const tab = core.state.activeTab();
      if (!tab) return;
      event.preventDefault();
      startRename(core, tab);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [core]);

  useTabPlaceRestore(core);

  return (
    <div className="flex h-full min-w-0 flex-1">
      <section aria-label="Notes" className="flex h-full min-w-0 flex-1 flex-col bg-white dark:bg-slate-900">
        {focusMode ? null : <TabStrip core={core} sidebarHidden={props.sidebarHidden} />}
        {focusMode ? (
          <FocusExit onFocusModeChange={props.onFocusModeChange} />
        ) : (
          <NotesHeader
            core={core}
            calendarVisible={props.calendarVisible}
            onToggleCalendar={props.onToggleCalendar}
            onFocusModeChange={props.onFocusModeChange}
          />
        )}
        <input
          ref={core.fileInput}
          type="file"
          hidden
          data-testid="note-import-input"
          accept=".md,.markdown,.txt,text/plain,text/markdown"
          onChange={(event) => void importIntoActiveNote(core, event.target.files?.[0])}
        />
        <NoticeBar core={core} />
        <EditorPanel core={core} focusMode={focusMode} switching={store.switching} notePage={props.notePage} files={store.files} />
      </section>
      {props.calendarVisible && !focusMode ? (
        <CalendarPane core={core} native={store.native} dailyNoteDates={store.dailyNoteDates} files={store.files} dailyConfig={store.dailyConfig} dailyNotes={store.data.dailyNotes} />
      ) : null}
      <ConflictDialog core={core} />
      <ImportDialog core={core} />
      <DraftDialog core={core} />
    </div>
  );
}
