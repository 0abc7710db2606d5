import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { noteGridStyle, noteLineHeight, parseNotePage, resolveSkin, skins } from './skins';

describe('resolveSkin', () => {
  it.each([
    [null, 'light', 'daylight'],
    [null, 'dark', 'midnight'],
    [null, undefined, 'midnight'],
    [null, 'Light', 'midnight'],
    ['paper', 'dark', 'paper'],
    ['noir-red', 'light', 'noir-red'],
    ['sepia-from-another-build', 'light', 'daylight'],
    ['', 'dark', 'midnight'],
  ])('stored %j with theme %j gives %s', (stored, theme, expected) => {
    expect(resolveSkin(stored, theme).id).toBe(expected);
  });

  it('lists eight skins, four of each mode, with unique ids', () => {
    expect(new Set(skins.map((skin) => skin.id)).size).toBe(8);
    expect(skins.filter((skin) => skin.mode === 'dark')).toHaveLength(4);
  });
});

describe('the window before the page paints', () => {
  // The shell keeps its own copy of each mode's page background for the window's first frame;
  // a copy out of step flashes another colour at every start.
  const header = readFileSync(resolve(__dirname, '../../native/src/workspace/remembered.hpp'), 'utf8');
  const firstFrame = (mode: string) =>
    header.match(new RegExp(`WindowMode ${mode}_window_mode\\{"${mode}", "(#[0-9a-f]{6})"\\}`))?.[1];

  it.each(['dark', 'light'])('takes the page background of the default %s skin', (mode) => {
    expect(firstFrame(mode)).toBe(resolveSkin(null, mode).swatch[0]);
  });
});

describe('parseNotePage', () => {
  it.each([
    [null, 'none', 15],
    ['', 'none', 15],
    ['not json', 'none', 15],
    ['null', 'none', 15],
    ['{"background":"lines","fontSize":18}', 'lines', 18],
    ['{"background":"hexagons","fontSize":30}', 'none', 24],
    ['{"background":"dots","fontSize":12.5}', 'dots', 13],
    ['{"background":"squares","fontSize":"18"}', 'squares', 15],
    ['{"fontSize":3}', 'none', 12],
    ['{"fontSize":1e400}', 'none', 15],
    ['[]', 'none', 15],
  ])('%j parses to %s / %i', (text, background, fontSize) => {
    expect(parseNotePage(text)).toStrictEqual({ background, fontSize });
  });

  it('keeps only its own two members', () => {
    expect(Object.keys(parseNotePage('{"fontSize":16,"background":"dots","extra":1}'))).toEqual([
      'background',
      'fontSize',
    ]);
  });
});

describe('noteLineHeight', () => {
  it('is even for every allowed size, with 20 and 21 both giving 38', () => {
    const heights = Array.from({ length: 13 }, (_, i) => noteLineHeight(12 + i));
    expect(heights).toEqual([22, 24, 26, 28, 30, 32, 34, 36, 38, 38, 40, 42, 44]);
  });
});

describe('noteGridStyle', () => {
  const lines = 'linear-gradient(to bottom, var(--note-grid) 1px, transparent 1px)';

  it('adds nothing for a plain page', () => {
    expect(noteGridStyle('none', 28, 21)).toStrictEqual({});
  });

  it('puts rules on the baseline, wrapping a negative offset into the line', () => {
    expect(noteGridStyle('lines', 28, -7)).toStrictEqual({
      backgroundImage: lines,
      backgroundSize: '100% 28px',
      backgroundPosition: '0 21px',
    });
  });

  it('centres dots on the baseline', () => {
    expect(noteGridStyle('dots', 28, 49)).toStrictEqual({
      backgroundImage: 'radial-gradient(circle, var(--note-grid) 1.2px, transparent 1.7px)',
      backgroundSize: '28px 28px',
      backgroundPosition: '14px 7px',
    });
    expect(noteGridStyle('dots', 38, 0).backgroundPosition).toBe('19px -19px');
  });

  it('draws squares for squares and for any unknown background', () => {
    const squares = {
      backgroundImage: `${lines}, linear-gradient(to right, var(--note-grid) 1px, transparent 1px)`,
      backgroundSize: '22px 22px',
      backgroundPosition: '0 0px',
    };
    expect(noteGridStyle('squares', 22, 44)).toStrictEqual(squares);
    expect(noteGridStyle('hexagons', 22, 44)).toStrictEqual(squares);
  });
});
