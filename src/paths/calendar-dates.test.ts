import { describe, expect, it } from 'vitest';
import { buildMonthGrid, dailyDatesInFiles, dateKey, describeDailyLocation, localDateKey } from './calendar-dates';

describe('calendar dates', () => {
  it('writes local and given dates with two-digit month and day', () => {
    expect(localDateKey(new Date(2025, 2, 7, 23, 59))).toBe('2025-03-07');
    expect(dateKey(2024, 11, 31)).toBe('2024-12-31');
    expect(dateKey(987, 0, 1)).toBe('987-01-01');
  });

  it.each([
    // year, zero-based month, leading cells, rows
    [2026, 1, 0, 4], // February 2026 starts on a Sunday and has 28 days
    [2025, 2, 6, 6], // March 2025 starts on a Saturday
    [2024, 1, 4, 5], // leap February
  ])('builds %i-%i with %i leading cells and %i rows', (year, month, leading, rows) => {
    const cells = buildMonthGrid(year, month);
    expect(cells.length).toBe(rows * 7);
    expect(cells.findIndex((cell) => cell.inMonth)).toBe(leading);
    expect(cells.filter((cell) => cell.inMonth).map((cell) => cell.day).at(-1)).toBe(
      new Date(year, month + 1, 0).getDate(),
    );
  });

  it('takes the neighbouring days across a year boundary', () => {
    const january = buildMonthGrid(2025, 0);
    expect(january[0]).toEqual({ day: 29, inMonth: false, date: '2024-12-29' });
    const december = buildMonthGrid(2025, 11);
    expect(december.at(-1)).toEqual({ day: 3, inMonth: false, date: '2026-01-03' });
  });

  it.each([
    [{ folder: 'Daily', layout: 'year-month' }, 'Daily/YYYY/MM/YYYY-MM-DD.md'],
    [{ folder: '', layout: 'flat' }, 'Workspace root/YYYY-MM-DD.md'],
    [{ folder: 'Journal/Days', layout: 'other' }, 'Journal/Days/YYYY-MM-DD.md'],
  ])('describes %j as %s', (config, text) => {
    expect(describeDailyLocation(config)).toBe(text);
  });

  it('collects the dates of Daily notes under the given location only', () => {
    const paths = ['Daily/2025/03/2025-03-07.md', 'daily\\2025\\03\\2025-03-08.MD', 'Notes/2025-03-09.md', 'Daily/2025/04/2025-03-10.md'];
    expect([...dailyDatesInFiles(paths)]).toEqual(['2025-03-07', '2025-03-08']);
    expect([...dailyDatesInFiles(paths, { folder: 'Notes', layout: 'flat' })]).toEqual(['2025-03-09']);
  });
});
