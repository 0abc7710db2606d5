import { describe, expect, it } from 'vitest';
import { dailyDateFromPath, dailyNotePath, isValidDailyDate, remapPathKeys, remapPathPrefix } from './workspace-paths';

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
