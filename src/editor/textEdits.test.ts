import { describe, expect, it } from 'vitest';
import { commonPrefix, commonSuffix, findEdit } from './textEdits';

function slowPrefix(a: string, b: string): number {
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) i++;
  return i;
}

function slowSuffix(a: string, b: string, limit: number): number {
  let n = 0;
  while (n < limit && n < a.length && n < b.length && a[a.length - 1 - n] === b[b.length - 1 - n]) n++;
  return n;
}

describe('text edits', () => {
  const long = 'The quick brown fox jumps over the lazy dog.\n'.repeat(300);

  it.each([
    ['', ''],
    ['', 'abc'],
    ['abc', 'abc'],
    ['abc', 'abd'],
    ['xbc', 'abc'],
    ['aaaa', 'aaaaa'],
    [long, long.slice(0, 5000) + 'a' + long.slice(5000)],
    [long, long.slice(0, 33) + long.slice(34)],
    [long, 'X' + long],
    [long, long + 'X'],
    [long, long.slice(0, 6000) + 'é😀\r\n' + long.slice(6100)],
    [long.slice(0, 64), long.slice(0, 63) + 'Z'],
  ])('agree with a character-by-character compare (case %#)', (a, b) => {
    expect(commonPrefix(a, b)).toBe(slowPrefix(a, b));
    expect(commonPrefix(b, a)).toBe(slowPrefix(a, b));
    const limit = Math.min(a.length, b.length) - slowPrefix(a, b);
    expect(commonSuffix(a, b, limit)).toBe(slowSuffix(a, b, limit));
    expect(commonSuffix(a, b)).toBe(slowSuffix(a, b, Math.min(a.length, b.length)));
  });

  it.each([
    ['abc', 'abXc', { at: 2, beforeEnd: 2, afterEnd: 3 }],
    ['abc', 'ac', { at: 1, beforeEnd: 2, afterEnd: 1 }],
    ['aaaa', 'aaaaa', { at: 4, beforeEnd: 4, afterEnd: 5 }],
    ['same', 'same', { at: 4, beforeEnd: 4, afterEnd: 4 }],
    ['head tail', 'HEAD tail', { at: 0, beforeEnd: 4, afterEnd: 4 }],
  ])('finds the one change from %j to %j', (before, after, edit) => {
    expect(findEdit(before, after)).toEqual(edit);
  });
});
