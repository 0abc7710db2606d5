import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';
import { describe, expect, it } from 'vitest';
import { diffTexts, HistoryMap, invertChange, revertChange, undoLimit, type TextChange } from './undo';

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

  it('keeps a step without the text it was cut from', () => {
    setFlagsFromString('--expose-gc');
    const collect = runInNewContext('gc') as () => void;
    const history = new HistoryMap<TextChange>();
    collect();
    const before = process.memoryUsage().heapUsed;
    // Twenty 1 MB notes, each losing a 40-letter selection: the steps hold 800 letters.
    for (let i = 0; i < 20; i += 1) {
      const text = String(i).padEnd(1_000_000, 'note text ');
      history.record('a.md', diffTexts(text, text.slice(0, 500) + text.slice(540)));
    }
    collect();
    expect(process.memoryUsage().heapUsed - before).toBeLessThan(5_000_000);
    expect(history.undo.get('a.md')![19].removed).toHaveLength(40);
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
