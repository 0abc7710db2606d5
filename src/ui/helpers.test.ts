import { afterEach, describe, expect, it, vi } from 'vitest';
import { joinClassNames } from './classNames';
import { createId, formatDuration } from './format';
import { readStoredValue, writeStoredValue } from './storage';

describe('formatDuration', () => {
  it.each([
    [0, '00:00'],
    [9, '00:09'],
    [59, '00:59'],
    [3599, '59:59'],
    [3600, '1:00:00'],
    [3909, '1:05:09'],
    [36000 + 61, '10:01:01'],
  ])('%i seconds read %s', (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });
});

describe('createId', () => {
  afterEach(() => vi.restoreAllMocks());

  it('is the time in base 36, a dash, and up to six base-36 digits of a random number', () => {
    expect(createId()).toMatch(/^[0-9a-z]+-[0-9a-z]{1,6}$/);
    vi.spyOn(Date, 'now').mockReturnValue(1_700_000_000_000);
    vi.spyOn(Math, 'random').mockReturnValue(0.5);
    expect(createId()).toBe('loyw3v28-i');
  });
});

describe('joinClassNames', () => {
  it('joins like clsx and lets the later of two conflicting utilities win', () => {
    expect(joinClassNames('px-3 py-2', false, null, ['text-sm', { hidden: false, block: true }], 'px-8')).toBe(
      'py-2 text-sm block px-8',
    );
    expect(joinClassNames('bg-blue-600', 'bg-slate-100/40')).toBe('bg-slate-100/40');
  });
});

describe('stored values', () => {
  afterEach(() => vi.restoreAllMocks());

  it('read null and ignore writes when local storage fails', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    expect(readStoredValue('harrowmere-skin-v1')).toBeNull();
    expect(() => writeStoredValue('harrowmere-skin-v1', 'paper')).not.toThrow();
  });
});
