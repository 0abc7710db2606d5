import { describe, expect, it } from 'vitest';
import { diffTexts, HistoryMap, invertChange, revertChange, undoLimit } from './undo';

describe('undo history', () => {
  it.each([
    ['abc', 'abXc'],
    ['abc', 'ac'],
    ['aaaa', 'aaaaa'],
    ['', 'é😀'],
    ['same', 'same'],
    ['head tail', 'HEAD tail'],
  ])('reverts %j back from %j and replays it', (before, after) => {
    const change = diffTexts(before, after);
    expect(revertChange(after, change)).toBe(before);
    expect(revertChange(before, invertChange(change))).toBe(after);
  });

  it('keeps the newest hundred steps, and an edit empties redo', () => {
    const history = new HistoryMap<number>();
    for (let i = 1; i <= 150; i += 1) history.record('a.md', i);
    expect(history.undo.get('a.md')).toHaveLength(undoLimit);
    expect(history.undo.get('a.md')![0]).toBe(51);
    expect(history.step('a.md', 'undo', (n) => -n)).toBe(true);
    expect(history.redo.get('a.md')).toEqual([-150]);
    history.record('a.md', 200);
    expect(history.redo.has('a.md')).toBe(false);
    expect(history.step('b.md', 'undo', (n) => n)).toBe(false);
  });
});
