import { CalendarDays, ChevronLeft, ChevronRight } from 'lucide-react';
import { useState } from 'react';
import { buildMonthGrid, dateAtLocalNoon, localDateKey, monthNames, weekdayLabels } from '../paths/calendar-dates';
import { joinClassNames as cn } from '../ui/classNames';

export interface CalendarProps {
  selectedDate: string;
  dailyDates: ReadonlySet<string>;
  onSelectDate: (date: string) => void;
  native: boolean;
  /** Today's date key; the host moves it on at midnight. */
  today?: string;
}

interface ShownMonth {
  year: number;
  month: number;
}

function monthOf(date: string): ShownMonth {
  const moment = dateAtLocalNoon(date);
  return { year: moment.getFullYear(), month: moment.getMonth() };
}

export function Calendar({ selectedDate, dailyDates, onSelectDate, native, today = localDateKey() }: CalendarProps) {
  // Follows only the card's own actions: activating a Daily tab of another month does not move it.
  const [shown, setShown] = useState<ShownMonth>(() => monthOf(selectedDate));
  const cells = buildMonthGrid(shown.year, shown.month);

  const select = (date: string) => {
    setShown(monthOf(date));
    onSelectDate(date);
  };
  const step = (delta: number) =>
    setShown(({ year, month }) => {
      const next = month + delta;
      return { year: year + Math.floor(next / 12), month: ((next % 12) + 12) % 12 };
    });

  return (
    <section data-testid="daily-calendar-card" aria-label="Calendar" className="rounded-xl border bg-white p-4 shadow-sm dark:bg-slate-900">
      <header className="flex items-center justify-between">
        <h2 className="flex items-center gap-2 text-sm font-semibold text-slate-800 dark:text-slate-100">
          <CalendarDays size={16} aria-hidden="true" />
          Calendar
        </h2>
        <button type="button" className="quiet-button text-xs" onClick={() => select(localDateKey())}>
          Today
        </button>
      </header>
      <div className="mt-3 flex items-center justify-between">
        <button type="button" className="icon-button" aria-label="Previous month" onClick={() => step(-1)}>
          <ChevronLeft size={16} aria-hidden="true" />
        </button>
        <span className="text-sm font-medium text-slate-700 dark:text-slate-200">
          {monthNames[shown.month]} {shown.year}
        </span>
        <button type="button" className="icon-button" aria-label="Next month" onClick={() => step(1)}>
          <ChevronRight size={16} aria-hidden="true" />
        </button>
      </div>
      <div className="mt-2 grid grid-cols-7 gap-1 text-center text-[11px] font-medium text-slate-400">
        {weekdayLabels.map((label) => (
          <span key={label}>{label}</span>
        ))}
      </div>
      <div className="mt-1 grid grid-cols-7 gap-1">
        {cells.map((cell) => {
          const selected = cell.date === selectedDate;
          const isToday = cell.date === today && !selected;
          return (
            <button
              key={cell.date}
              type="button"
              aria-label={cell.date}
              aria-pressed={selected}
              onClick={() => select(cell.date)}
              className={cn(
                'relative flex h-8 items-center justify-center rounded-md text-xs',
                // The selected and today's cells keep their own colours in every month.
                !selected && !isToday && 'hover:bg-slate-100 dark:hover:bg-slate-800',
                !selected && !isToday && (cell.inMonth ? 'text-slate-700 dark:text-slate-200' : 'text-slate-300 dark:text-slate-600'),
                isToday && 'font-bold text-blue-600 ring-1 ring-blue-400 dark:text-blue-400',
                selected && 'bg-blue-600 font-bold text-white',
              )}
            >
              {cell.day}
              {dailyDates.has(cell.date) ? (
                <span
                  data-testid="daily-dot"
                  className={cn(
                    'absolute bottom-1 left-1/2 h-1 w-1 -translate-x-1/2 rounded-full',
                    selected ? 'bg-white/80' : 'bg-blue-400',
                  )}
                />
              ) : null}
            </button>
          );
        })}
      </div>
      <p className="mt-3 text-[11px] text-slate-500 dark:text-slate-400">
        {native
          ? 'Daily notes are ordinary Markdown files in your Workspace.'
          : 'This browser view is for development and backup migration.'}
      </p>
    </section>
  );
}
