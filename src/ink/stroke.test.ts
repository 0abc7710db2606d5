import { getStroke } from 'perfect-freehand';
import type { InkDocument } from './document';
import { inkDrawingHeight, strokeHitTest, strokeSvgPath } from './stroke';

vi.mock('perfect-freehand', async (original) => {
  const actual = await original<typeof import('perfect-freehand')>();
  return { ...actual, getStroke: vi.fn(actual.getStroke) };
});

describe('strokeSvgPath', () => {
  it('writes every value rounded to two decimals in its shortest form, negative zero as 0', () => {
    vi.mocked(getStroke).mockReturnValueOnce([
      [-0.001, 1.005],
      [2.5, -3.456],
      [10, 0.1 + 0.2],
      [0.07, -120.1],
    ]);
    expect(strokeSvgPath([0, 0, 0.5], 'pen', 3, false)).toBe(
      'M0 1Q0 1 1.25 -1.23 2.5 -3.46 6.25 -1.58 10 0.3 5.04 -59.9 0.07 -120.1 0.03 -59.55 Z',
    );
  });

  it('gives nothing to paint below three outline points', () => {
    vi.mocked(getStroke).mockReturnValueOnce([
      [1, 1],
      [2, 2],
    ]);
    expect(strokeSvgPath([1, 1, 0.5], 'pen', 3, false)).toBe('');
    expect(strokeSvgPath([], 'pen', 3, false)).toBe('');
  });

  it('draws a one-point stroke as a dot', () => {
    expect(strokeSvgPath([5, 5, 0.5], 'pen', 3, true)).toMatch(/^M[\d.]+ [\d.]+Q([-\d.]+ ){8,}Z$/);
  });

  it.each([
    ['pen', true, { size: 3 * 1.4, thinning: 0.6, smoothing: 0.5, streamline: 0.35, simulatePressure: true, last: false }],
    ['pen', false, { size: 3 * 1.4, thinning: 0.6, smoothing: 0.5, streamline: 0.35, simulatePressure: false, last: false }],
    ['highlighter', true, { size: 15, thinning: 0, smoothing: 0.6, streamline: 0.5, simulatePressure: false, last: false }],
  ])('outlines a %s stroke (simulated %s) with its own options', (tool, simulated, options) => {
    strokeSvgPath([1, 2, 0.3, 4, 5, 0.6], tool, 3, simulated, false);
    expect(vi.mocked(getStroke)).toHaveBeenLastCalledWith(
      [
        [1, 2, 0.3],
        [4, 5, 0.6],
      ],
      options,
    );
  });
});

describe('strokeHitTest', () => {
  const line = { tool: 'pen' as const, size: 2, points: [0, 0, 0.5, 100, 0, 0.5] };
  it.each([
    // a pen of size 2 reaches radius + 2; a highlighter of size 2 reaches radius + 5
    ['pen, on the segment', line, 50, 0, 0, true],
    ['pen, at the edge of reach', line, 50, 12, 10, true],
    ['pen, just beyond reach', line, 50, 12.1, 10, false],
    ['pen, beyond the end, not along the line', line, 113, 0, 10, false],
    ['pen, round the end', line, 108, 6, 10, true],
    ['highlighter, wider reach', { ...line, tool: 'highlighter' as const }, 50, 15, 10, true],
    ['highlighter, beyond reach', { ...line, tool: 'highlighter' as const }, 50, 15.1, 10, false],
    ['a single point', { ...line, points: [10, 10, 0.5] }, 13, 14, 3, true],
    ['no points', { ...line, points: [] }, 0, 0, 10, false],
  ])('%s', (_name, stroke, x, y, radius, expected) => {
    expect(strokeHitTest(stroke, x, y, radius)).toBe(expected);
  });
});

describe('inkDrawingHeight', () => {
  const doc = (unit: number, ...points: number[][]): InkDocument => ({
    format: 'harrowmere-ink',
    version: 1,
    unit,
    strokes: points.map((p, i) => ({ id: String(i), tool: 'pen', color: 'auto', size: 3, points: p })),
  });
  it('is the lowest point at the current scale, 0 without ink', () => {
    expect(inkDrawingHeight(doc(28, [0, 40, 0.5, 500, 10, 0.5], [1, 70, 0.5]), 38)).toBe(95);
    expect(inkDrawingHeight(doc(28, [], []), 38)).toBe(0);
    expect(inkDrawingHeight(null, 38)).toBe(0);
  });
});
