import { describe, expect, it } from 'vitest';
import { parsePanels, visiblePanels } from './panel-visibility';
import { keyOf } from '../ui/keys';
import { tabShortcutAction } from './shortcuts';

describe('tabShortcutAction', () => {
  it.each<[string, boolean, boolean, boolean | undefined, string | null]>([
    ['Tab', true, false, false, 'next-tab'],
    ['Tab', false, true, true, 'previous-tab'],
    ['t', true, false, undefined, 'new-tab'],
    ['T', true, false, true, 'new-tab'],
    ['W', false, true, true, 'close-tab'],
    ['w', false, false, false, null],
    ['Tab', false, false, false, null],
    ['x', true, false, false, null],
    ['\\', true, false, false, null],
  ])('%j ctrl=%s meta=%s shift=%s gives %s', (key, ctrl, meta, shift, expected) => {
    expect(tabShortcutAction(key, ctrl, meta, shift)).toBe(expected);
  });
});

describe('keyOf', () => {
  // The desktop engine names Shift+Tab (with or without Ctrl) "Unidentified"; its code still says Tab.
  it.each<[string, string, string]>([
    ['Unidentified', 'Tab', 'Tab'],
    ['Unidentified', 'KeyT', 't'],
    ['Unidentified', 'Backslash', '\\'],
    ['Unidentified', 'F2', 'F2'],
    ['Unidentified', 'NumpadEnter', 'Enter'],
    ['Tab', 'Tab', 'Tab'],
    ['Z', 'KeyZ', 'Z'],
    ['Unidentified', 'IntlRo', 'Unidentified'],
  ])('key %j with code %j reads as %j', (key, code, expected) => {
    expect(keyOf({ key, code })).toBe(expected);
  });

  it('gives Ctrl+Shift+Tab as this engine reports it the previous tab', () => {
    expect(tabShortcutAction(keyOf({ key: 'Unidentified', code: 'Tab' }), true, false, true)).toBe('previous-tab');
  });
});

describe('panels', () => {
  it.each<[string | null, boolean, boolean]>([
    [null, true, true],
    ['{oops', true, true],
    ['null', true, true],
    ['{"leftVisible":false,"rightVisible":false}', false, false],
    ['{"leftVisible":"false","rightVisible":false}', true, false],
    ['{"rightVisible":0}', true, true],
  ])('%j parses to left %s, right %s', (text, leftVisible, rightVisible) => {
    expect(parsePanels(text)).toEqual({ leftVisible, rightVisible });
  });

  it('hides both in focus mode and hands back the stored panels otherwise', () => {
    const stored = { leftVisible: false, rightVisible: true };
    expect(visiblePanels(stored, true)).toEqual({ leftVisible: false, rightVisible: false });
    expect(visiblePanels(stored, false)).toBe(stored);
  });
});
