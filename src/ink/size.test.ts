import { inkDocumentBytes, maxInkBytes, megabytesAbove, strokeTooLargeText } from './size';
import { newInkDocument, type InkStroke } from './document';

const stroke = (id: string, extra: Record<string, unknown> = {}): InkStroke => ({
  id,
  tool: 'pen',
  color: 'auto',
  size: 3,
  points: [1.5, 2, 0.5, 3, 4.25, 0.75],
  ...extra,
});

describe('inkDocumentBytes', () => {
  it.each([
    ['no strokes', []],
    ['one stroke', [stroke('a')]],
    ['several strokes', [stroke('a'), stroke('b', { simulated: true }), stroke('c')]],
    ['text beyond ASCII in members of other builds', [stroke('ä'), stroke('b', { label: 'Grüße 日本語 😀' })]],
  ])('is the UTF-8 size of the saved file with %s', (_case, strokes) => {
    const ink = newInkDocument(28);
    const saved = JSON.stringify({ ...ink, strokes });
    expect(inkDocumentBytes(ink, strokes)).toBe(new TextEncoder().encode(saved).length);
  });
});

describe('megabytesAbove', () => {
  const mb = 1024 * 1024;
  it.each([
    [8_389_008, '8.0004'],
    [8 * mb + 1, '8.000001'],
    [8 * mb + mb / 10 + 2, '8.1'],
    [8 * mb + Math.floor((mb * 4) / 100), '8.04'],
    [Math.floor(76.2 * mb), '76.2'],
    [9 * mb, '9.0'],
  ])('%d bytes read as %s MB, never as the 8 MB limit', (size, text) => {
    expect(megabytesAbove(size, 8 * mb)).toBe(text);
  });

  it('names the limit in the notice of a stroke refused', () => {
    expect(strokeTooLargeText(maxInkBytes + 400)).toBe(
      'This stroke was not added: the drawing would be 8.0004 MB, larger than the 8 MB a drawing may be. Earlier strokes are kept.',
    );
  });
});
