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

});

describe('the skin table and the colour tokens', () => {
  const css = readFileSync(resolve(__dirname, '../index.css'), 'utf8');
  const block = (selector: string) => css.match(new RegExp(`${selector.replace(/[[\]"]/g, '\\$&')} \\{([^}]*)\\}`))?.[1] ?? null;
  const tokensOf = (text: string): Record<string, number[]> =>
    Object.fromEntries([...text.matchAll(/--((?:slate|blue)-\d+):\s*(\d+) (\d+) (\d+);/g)].map((m) => [m[1], [+m[2], +m[3], +m[4]]]));
  const defaults = tokensOf(block(':root')!);
  // "midnight" and "daylight" are the page's defaults; every other skin redefines the tokens.
  const ownBlock = (id: string) => block(`[data-skin="${id}"]`);
  const tokens = (id: string) => ({ ...defaults, ...tokensOf(ownBlock(id) ?? '') });
  const hex = ([r, g, b]: number[]) => `#${[r, g, b].map((c) => c.toString(16).padStart(2, '0')).join('')}`;
  const luminance = (rgb: number[]) => {
    const [r, g, b] = rgb.map((c) => (c / 255 <= 0.03928 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4));
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const contrast = (a: number[], b: number[]) => {
    const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (light + 0.05) / (dark + 0.05);
  };
  // What the page paints with in each mode: its background, the surface of panels, body text.
  const roles = (id: string, mode: string) => {
    const t = tokens(id);
    return mode === 'dark'
      ? { page: t['slate-950'], surface: t['slate-900'], text: t['slate-100'] }
      : { page: t['slate-50'], surface: [255, 255, 255], text: t['slate-900'] };
  };

  it('has unique ids and skins of both modes', () => {
    expect(new Set(skins.map((skin) => skin.id)).size).toBe(skins.length);
    expect(new Set(skins.map((skin) => skin.mode))).toEqual(new Set(['dark', 'light']));
  });

  it('gives every colour token to every skin, and no block to a skin the table does not name', () => {
    expect(Object.keys(defaults)).toHaveLength(22);
    for (const skin of skins) {
      if (skin.id === 'midnight' || skin.id === 'daylight') expect(ownBlock(skin.id)).toBeNull();
      else expect(Object.keys(tokensOf(ownBlock(skin.id) ?? '')).sort()).toEqual(Object.keys(defaults).sort());
    }
    const blocks = [...css.matchAll(/\[data-skin="([^"]+)"\]/g)].map((m) => m[1]);
    expect(blocks.filter((id) => !skins.some((skin) => skin.id === id))).toEqual([]);
  });

  it.each(skins.map((skin) => [skin.id, skin.mode, skin.swatch] as const))('%s previews its own page and surface', (id, mode, swatch) => {
    const { page, surface } = roles(id, mode);
    expect([swatch[0], swatch[1]]).toEqual([hex(page), hex(surface)]);
  });

  it.each(skins.map((skin) => [skin.id, skin.mode] as const))('%s keeps body text at 7:1 or more on its page and surfaces', (id, mode) => {
    const { page, surface, text } = roles(id, mode);
    expect(contrast(text, page)).toBeGreaterThanOrEqual(7);
    expect(contrast(text, surface)).toBeGreaterThanOrEqual(7);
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
