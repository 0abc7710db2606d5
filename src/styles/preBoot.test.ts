import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { skins } from './skins';

// The theme script inside index.html runs before the bundle; it is tested by running its own
// text against a fake local storage and the test document.
const shell = readFileSync(resolve(__dirname, '../../index.html'), 'utf8');
const inline = [...shell.matchAll(/<script>([\s\S]*?)<\/script>/g)];
const scriptText = inline[0]?.[1] ?? '';

type Stored = Record<string, string>;

function storage(values: Stored, failingKeys: string[] = []) {
  return {
    getItem(key: string): string | null {
      if (failingKeys.includes(key) || failingKeys.includes('*')) throw new Error('storage denied');
      return Object.prototype.hasOwnProperty.call(values, key) ? values[key] : null;
    },
  };
}

function runScript(values: Stored, failingKeys: string[] = []) {
  const run = new Function('localStorage', 'document', scriptText);
  run(storage(values, failingKeys), document);
  const root = document.documentElement;
  return { dark: root.classList.contains('dark'), skin: root.getAttribute('data-skin') };
}

const legacyTheme = 'vexo-quillrack-theme';
const snapshot = 'vexo-daily-workspace-v1';
const skinKey = 'harrowmere-skin-v1';
const shownKey = 'harrowmere-shown-skin-v1';
const snapshotWithTheme = (theme: unknown) => JSON.stringify({ schemaVersion: 1, settings: { theme } });

afterEach(() => {
  document.documentElement.className = '';
  document.documentElement.removeAttribute('data-skin');
});

describe('pre-boot theme script', () => {
  it('is the one classic inline script of the page', () => {
    expect(inline).toHaveLength(1);
  });

  it.each<[string, Stored, boolean, string | null]>([
    ['nothing stored', {}, true, null],
    ['legacy theme light', { [legacyTheme]: 'light' }, false, null],
    ['legacy theme empty', { [legacyTheme]: '' }, true, null],
    ['snapshot light over legacy dark', { [legacyTheme]: 'dark', [snapshot]: snapshotWithTheme('light') }, false, null],
    ['snapshot without theme keeps legacy', { [legacyTheme]: 'light', [snapshot]: '{"settings":{}}' }, false, null],
    ['snapshot with empty theme keeps dark', { [snapshot]: snapshotWithTheme('') }, true, null],
    ['snapshot settings null', { [legacyTheme]: 'light', [snapshot]: '{"settings":null}' }, false, null],
    ['snapshot JSON null', { [legacyTheme]: 'light', [snapshot]: 'null' }, false, null],
    ['snapshot not JSON', { [legacyTheme]: 'light', [snapshot]: '{oops' }, false, null],
    ['snapshot theme in other case', { [snapshot]: snapshotWithTheme('Dark') }, false, null],
    ['snapshot theme not a text', { [snapshot]: snapshotWithTheme(['dark']) }, false, null],
    ['skin paper over snapshot dark', { [snapshot]: snapshotWithTheme('dark'), [skinKey]: 'paper' }, false, 'paper'],
    ['skin noir-red over legacy light', { [legacyTheme]: 'light', [skinKey]: 'noir-red' }, true, 'noir-red'],
    ['skin midnight', { [skinKey]: 'midnight' }, true, 'midnight'],
    ['unknown skin is ignored', { [legacyTheme]: 'light', [skinKey]: 'sepia' }, false, null],
    ['empty skin is ignored', { [skinKey]: '' }, true, null],
    // The skin on screen last time, as the window's first frame remembers it, when none was chosen.
    ['shown daylight without a chosen skin', { [shownKey]: 'daylight' }, false, 'daylight'],
    ['shown daylight over legacy dark', { [legacyTheme]: 'dark', [shownKey]: 'daylight' }, false, 'daylight'],
    ['a chosen skin over the shown one', { [skinKey]: 'paper', [shownKey]: 'midnight' }, false, 'paper'],
    ['an unknown shown skin is ignored', { [legacyTheme]: 'light', [shownKey]: 'sepia' }, false, null],
  ])('%s', (_name, values, dark, skin) => {
    expect(runScript(values)).toEqual({ dark, skin });
  });

  it('knows every skin and its mode', () => {
    for (const skin of skins) {
      const opposite = skin.mode === 'dark' ? 'light' : 'dark';
      expect(runScript({ [legacyTheme]: opposite, [skinKey]: skin.id })).toEqual({
        dark: skin.mode === 'dark',
        skin: skin.id,
      });
      document.documentElement.className = '';
      document.documentElement.removeAttribute('data-skin');
    }
  });

  it('treats an unreadable skin key as no skin', () => {
    expect(runScript({ [legacyTheme]: 'light', [skinKey]: 'noir-red' }, [skinKey])).toEqual({ dark: false, skin: null });
  });

  it('changes nothing when local storage cannot be read at all', () => {
    expect(() => runScript({}, ['*'])).toThrow('storage denied');
    expect(document.documentElement.classList.contains('dark')).toBe(false);
    expect(document.documentElement.hasAttribute('data-skin')).toBe(false);
  });

  it('only adds: an existing class and attribute stay', () => {
    document.documentElement.className = 'dark keep';
    document.documentElement.setAttribute('data-skin', 'white');
    runScript({ [legacyTheme]: 'light' });
    expect(document.documentElement.className).toBe('dark keep');
    expect(document.documentElement.getAttribute('data-skin')).toBe('white');
  });
});
