import { dateAtLocalNoon, localDateKey } from '../paths/calendar-dates';
import { noteTitle } from '../paths/note-names';
import type { NoteTab } from './tabs';

export function tabTitle(tab: NoteTab, position: number, tabs: readonly NoteTab[], today = localDateKey()): string {
  if (tab.untitled) {
    let count = 0;
    for (let i = 0; i <= position && i < tabs.length; i += 1) if (tabs[i].untitled) count += 1;
    return count <= 1 ? 'Untitled' : `Untitled ${count}`;
  }
  if (tab.dailyDate !== null) {
    if (tab.dailyDate === today) return 'Today';
    return dateAtLocalNoon(tab.dailyDate).toLocaleDateString(undefined, { month: 'short', day: 'numeric' });
  }
  return noteTitle(tab.path);
}

export function fullDailyDate(date: string): string {
  return dateAtLocalNoon(date).toLocaleDateString(undefined, { dateStyle: 'full' });
}
