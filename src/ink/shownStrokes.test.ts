import type { InkStroke } from './document';
import { shownBand, strokesIn } from './shownStrokes';

const stroke = (id: string, ys: number[], tool: InkStroke['tool'] = 'pen', size = 3): InkStroke => ({
  id,
  tool,
  color: 'auto',
  size,
  points: ys.flatMap((y) => [10, y, 0.5]),
});

describe('the strokes drawn', () => {
  it.each([
    ['at the top, a screen below', 0, 600, 1, { top: 0, bottom: 1200 }],
    ['scrolled, in half-screen steps, in ink units', 1000, 600, 2, { top: 150, bottom: 1200 }],
    ['a little further: the same band', 1100, 600, 2, { top: 150, bottom: 1200 }],
    ['no height yet', 0, 0, 1, null],
  ])('band %s', (_case, scrollTop, viewHeight, scale, band) => {
    expect(shownBand(scrollTop, viewHeight, scale)).toEqual(band);
  });

  it('are those that reach into the band, width included, in drawing order', () => {
    const strokes = [
      stroke('above', [10, 20]),
      stroke('across', [50, 3000]),
      stroke('inside', [600]),
      stroke('wide highlighter just below', [1210], 'highlighter', 5),
      stroke('far below', [5000]),
      stroke('no points', []),
    ];
    const ids = (band: Parameters<typeof strokesIn>[1]) => strokesIn(strokes, band).map((s) => s.id);
    expect(ids({ top: 500, bottom: 1200 })).toEqual(['across', 'inside', 'wide highlighter just below']);
    expect(ids(null)).toHaveLength(6);
    expect(ids(undefined)).toEqual([]);
  });
});
