import { afterEach, describe, expect, it } from 'vitest';
import { dailyDatesInFiles } from './calendar-dates';
import {
  dailyDateFromPath,
  dailyNotePath,
  isValidDailyDate,
  pathKey,
  remapPathKeys,
  remapPathPrefix,
  samePath,
  setCaseSensitivePaths,
} from './workspace-paths';

describe('Daily paths', () => {
  it.each([
    ['2024-02-29', true],
    ['2000-02-29', true],
    ['0000-02-29', true],
    ['2023-02-29', false],
    ['1900-02-29', false],
    ['2025-04-31', false],
    ['2025-13-01', false],
    ['2025-3-7', false],
    ['2025-03-07 ', false],
    ['２０２５-03-07', false],
  ])('isValidDailyDate(%j) is %s', (text, valid) => {
    expect(isValidDailyDate(text)).toBe(valid);
  });

  it.each([
    ['Daily/2025/03/2025-03-07.md', undefined, '2025-03-07'],
    ['daily/2025/03/2025-03-07.MD', undefined, '2025-03-07'],
    ['\\Daily\\2025\\03\\2025-03-07.md', undefined, '2025-03-07'],
    ['Daily/2025/04/2025-03-07.md', undefined, null],
    ['Notes/2025-03-07.md', undefined, null],
    ['Daily/2025/02/2025-02-30.md', undefined, null],
    ['2025-03-07.md', { folder: '', layout: 'flat' }, '2025-03-07'],
    ['Journal/Days/2025-03-07.md', { folder: 'Journal/Days', layout: 'flat' }, '2025-03-07'],
    ['Journal/Days/2025/03/2025-03-07.md', { folder: 'Journal/Days', layout: 'flat' }, null],
  ])('dailyDateFromPath(%j, %j) is %j', (path, config, date) => {
    expect(dailyDateFromPath(path, config)).toBe(date);
    if (date !== null) expect(dailyNotePath(date, config).toLowerCase()).toBe(path.replace(/\\/g, '/').replace(/^\//, '').toLowerCase());
  });
});

describe('re-mapping paths after a folder move', () => {
  it.each([
    ['Notes/Sub/a.md', 'notes', 'Archive/Notes', 'Archive/Notes/Sub/a.md'],
    ['Notes', 'Notes', 'Archive/Notes', 'Archive/Notes'],
    ['Notes2/a.md', 'Notes', 'Archive', null],
    ['Notes/a.md', '', 'Archive', null],
  ])('remapPathPrefix(%j, %j, %j) is %j', (path, from, to, expected) => {
    expect(remapPathPrefix(path, from, to)).toBe(expected);
  });

  it('re-keys a map in place and moves re-keyed entries last', () => {
    const map = new Map([
      ['Notes/a.md', 'r1'],
      ['Other.md', 'r2'],
    ]);
    remapPathKeys(map, 'Notes', 'Archive');
    expect([...map.entries()]).toEqual([
      ['Other.md', 'r2'],
      ['Archive/a.md', 'r1'],
    ]);
  });
});

// On a disk where letter case makes two files, only the exact Daily path is the Daily note
// (as the native side decides); other spellings are ordinary notes, and no two paths that
// differ in case are taken for one.
describe('paths on a case-sensitive disk', () => {
  afterEach(() => setCaseSensitivePaths(false));

  it('tells case variants apart everywhere the page compares paths', () => {
    const variants = ['Daily/2026/12/2026-12-03.MD', 'daily/2026/12/2026-12-03.md', 'Daily/2026/12/2026-12-03.md'];
    expect(variants.map((path) => dailyDateFromPath(path))).toEqual(['2026-12-03', '2026-12-03', '2026-12-03']);
    expect(samePath('Notes/A.md', 'notes/a.md')).toBe(true);

    setCaseSensitivePaths(true);
    expect(variants.map((path) => dailyDateFromPath(path))).toEqual([null, null, '2026-12-03']);
    expect(dailyDateFromPath('\\Daily\\2026\\12\\2026-12-03.md')).toBe('2026-12-03');
    expect([...dailyDatesInFiles(variants.slice(0, 2))]).toEqual([]);
    expect(samePath('Notes/A.md', 'notes/a.md')).toBe(false);
    expect(samePath('Notes\\a.md', 'Notes/a.md/')).toBe(true);
    expect(pathKey('Notes/A.md')).not.toBe(pathKey('Notes/a.md'));
    expect(remapPathPrefix('Notes/a.md', 'notes', 'Archive')).toBeNull();
    expect(remapPathPrefix('Notes/Sub/a.md', 'Notes', 'Archive')).toBe('Archive/Sub/a.md');
  });
});
