import { memo, useCallback, useMemo } from 'react';
import { Calendar } from '../daily/Calendar';
import { dailyNotePath } from '../paths/workspace-paths';
import { useNotes, type NotesCore, type NotesStore } from './notes-state';
import { focusEditorAfter } from './focus';
import { openDocument } from './opening';

interface CalendarPaneProps {
  core: NotesCore;
  native: boolean;
  dailyNoteDates: NotesStore['dailyNoteDates'];
  files: NotesStore['files'];
  dailyConfig: NotesStore['dailyConfig'];
  dailyNotes: NotesStore['data']['dailyNotes'];
}

export const CalendarPane = memo(function CalendarPane({ core, native, dailyNoteDates, files, dailyConfig, dailyNotes }: CalendarPaneProps) {
  const selectedDate = useNotes(core.state, (screen) => screen.selectedDate);
  const today = useNotes(core.state, (screen) => screen.today);
  const dailyDates = useMemo(() => dailyNoteDates(files, dailyConfig, dailyNotes), [dailyNoteDates, files, dailyConfig, dailyNotes]);
  const onSelectDate = useCallback(
    (date: string) => {
      core.state.set({ selectedDate: date });
      focusEditorAfter(core, openDocument(core, dailyNotePath(date, core.live.store.dailyConfig)));
    },
    [core],
  );
  return (
    <aside aria-label="Calendar pane" className="w-[280px] shrink-0 overflow-y-auto border-l bg-slate-50 p-3 dark:bg-slate-950">
      <Calendar selectedDate={selectedDate} dailyDates={dailyDates} onSelectDate={onSelectDate} native={native} today={today} />
    </aside>
  );
});
