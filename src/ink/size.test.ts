import { inkDocumentBytes, inkDocumentText, maxInkBytes, megabytesAbove, strokeTooLargeText } from './size';
import { newInkDocument, type InkDocument, type InkStroke } from './document';

const stroke = (id: string, extra: Record<string, unknown> = {}): InkStroke => ({
  id,
  tool: 'pen',
  color: 'auto',
  size: 3,
  points: [1.5, 2, 0.5, 3, 4.25, 0.75],
  ...extra,
});

describe('inkDocumentBytes and inkDocumentText', () => {
  it.each([
    ['no strokes', []],
    ['one stroke', [stroke('a')]],
    ['several strokes', [stroke('a'), stroke('b', { simulated: true }), stroke('c')]],
    ['text beyond ASCII in members of other builds', [stroke('ä'), stroke('b', { label: 'Grüße 日本語 😀' })]],
  ])('are the saved file and its UTF-8 size with %s, written again after a stroke is added', (_case, strokes) => {
    const ink = newInkDocument(28);
    const saved = JSON.stringify({ ...ink, strokes });
    expect(inkDocumentBytes(ink, strokes)).toBe(new TextEncoder().encode(saved).length);
    expect(inkDocumentText(ink, strokes)).toBe(saved);
    const grown = [...strokes, stroke('z')];
    expect(inkDocumentText(ink, grown)).toBe(JSON.stringify({ ...ink, strokes: grown }));
  });

  it('writes a drawing whose strokes are not its last member as JSON.stringify does', () => {
    const ink: InkDocument = { strokes: [stroke('a')], format: 'harrowmere-ink', version: 1, unit: 28 };
    expect(inkDocumentText(ink, ink.strokes)).toBe(JSON.stringify(ink));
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
