import { afterEach, describe, expect, it, vi } from 'vitest';
import { confirmAction } from './confirmAction';

afterEach(() => vi.restoreAllMocks());

describe('confirmAction', () => {
  it.each<[string, () => unknown, boolean]>([
    ['the desktop box answering Cancel', () => Promise.resolve(false), false],
    ['the desktop box answering OK', () => Promise.resolve(true), true],
    ['the desktop box failing', () => Promise.reject(new Error('no dialog')), false],
    ['a browser answering OK', () => true, true],
    ['a browser answering Cancel', () => false, false],
  ])('%s', async (_name, answer, expected) => {
    const confirm = vi.spyOn(window, 'confirm').mockImplementation(answer as () => boolean);
    expect(await confirmAction('Continue?')).toBe(expected);
    expect(confirm).toHaveBeenCalledWith('Continue?');
  });
});
