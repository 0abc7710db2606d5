import type { DailyConfig } from '../records/types';
import { dailyDateFromPath, defaultDailyConfig } from './workspace-paths';

export const monthNames = [
  'January',
  'February',
  'March',
  'April',
  'May',
  'June',
  'July',
  'August',
  'September',
  'October',
  'November',
  'December',
] as const;

export const weekdayLabels = ['Su', 'Mo', 'Tu', 'We', 'Th', 'Fr', 'Sa'] as const;

export interface MonthCell {
  day: number;
  inMonth: boolean;
  date: string;
}

function pad2(value: number): string {
  return String(value).padStart(2, '0');
}

/** Local calendar day of `moment`; the year is written without padding. */
export function localDateKey(moment: Date = new Date()): string {
  return `${moment.getFullYear()}-${pad2(moment.getMonth() + 1)}-${pad2(moment.getDate())}`;
}

/** `month` is zero-based. */
export function dateKey(year: number, month: number, day: number): string {
  return `${year}-${pad2(month + 1)}-${pad2(day)}`;
}

/** Noon avoids the days that start or end at another hour when the clocks change. */
export function dateAtLocalNoon(date: string): Date {
  const [year, month, day] = date.split('-').map(Number);
  const moment = new Date(2000, 0, 1, 12, 0, 0, 0);
  moment.setFullYear(year, month - 1, day);
  return moment;
}

function daysInMonth(year: number, month: number): number {
  const moment = new Date(2000, 0, 1, 12);
  moment.setFullYear(year, month + 1, 0);
  return moment.getDate();
}

function weekdayOfFirst(year: number, month: number): number {
  const moment = new Date(2000, 0, 1, 12);
  moment.setFullYear(year, month, 1);
  return moment.getDay();
}

/** Whole weeks, Sunday first, padded with the neighbouring months' days. */
export function buildMonthGrid(year: number, month: number): MonthCell[] {
  const cells: MonthCell[] = [];
  const leading = weekdayOfFirst(year, month);
  const previousYear = month === 0 ? year - 1 : year;
  const previousMonth = month === 0 ? 11 : month - 1;
  const previousLength = daysInMonth(previousYear, previousMonth);
  for (let day = previousLength - leading + 1; day <= previousLength; day += 1) {
    cells.push({ day, inMonth: false, date: dateKey(previousYear, previousMonth, day) });
  }
  const length = daysInMonth(year, month);
  for (let day = 1; day <= length; day += 1) cells.push({ day, inMonth: true, date: dateKey(year, month, day) });
  const nextYear = month === 11 ? year + 1 : year;
  const nextMonth = month === 11 ? 0 : month + 1;
  for (let day = 1; cells.length % 7 !== 0; day += 1) {
    cells.push({ day, inMonth: false, date: dateKey(nextYear, nextMonth, day) });
  }
  return cells;
}

export function describeDailyLocation(config: DailyConfig): string {
  const base = config.folder === '' ? 'Workspace root' : config.folder;
  return config.layout === 'year-month' ? `${base}/YYYY/MM/YYYY-MM-DD.md` : `${base}/YYYY-MM-DD.md`;
}

const dailyFileName = /[0-9]{4}-[0-9]{2}-[0-9]{2}\.md$/i;

export function dailyDatesInFiles(paths: Iterable<string>, config: DailyConfig = defaultDailyConfig): Set<string> {
  const dates = new Set<string>();
  for (const path of paths) {
    // Most notes of a large Workspace are no Daily note: a glance at the name tells.
    if (!dailyFileName.test(path)) continue;
    const date = dailyDateFromPath(path, config);
    if (date !== null) dates.add(date);
  }
  return dates;
}
