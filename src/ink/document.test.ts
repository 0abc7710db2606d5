import { parseBrush, parseInkDocument } from './document';

const stroke = (extra: Record<string, unknown> = {}) => ({
  id: 'k1-ab',
  tool: 'pen',
  color: 'auto',
  size: 3,
  points: [1, 2, 0.5, 3, 4, 0.5],
  ...extra,
});
const doc = (extra: Record<string, unknown> = {}, strokes: unknown[] = [stroke()]) =>
  JSON.stringify({ format: 'harrowmere-ink', version: 1, unit: 28, strokes, ...extra });

describe('parseInkDocument', () => {
  it.each([
    ['not JSON', '{'],
    ['JSON null', 'null'],
    ['a list', '[]'],
    ['another format', doc({ format: 'other-ink' })],
    ['a zero unit', doc({ unit: 0 })],
    ['a unit as text', doc({ unit: '28' })],
    ['an infinite unit', doc({}).replace('"unit":28', '"unit":1e999')],
    ['strokes that are no list', doc({ strokes: {} })],
    ['an eraser stroke', doc({}, [stroke(), stroke({ tool: 'eraser' })])],
    ['a stroke with four numbers', doc({}, [stroke({ points: [1, 2, 3, 4] })])],
    ['a point as text', doc({}, [stroke({ points: [1, '2', 0.5] })])],
    ['an infinite point', doc({}, [stroke({ points: [1, 2, 0.5] })]).replace('[1,2,0.5]', '[1,-1e999,0.5]')],
    ['an infinite size', doc({}, [stroke()]).replace('"size":3', '"size":1e999')],
    ['an id that is a number', doc({}, [stroke({ id: 7 })])],
    ['a missing colour', doc({}, [stroke({ color: undefined })])],
    ['a null stroke', doc({}, [null])],
  ])('refuses %s', (_name, text) => {
    expect(parseInkDocument(text)).toBeNull();
  });

  it('reads any version as 1, drops document extras and keeps stroke extras for the next save', () => {
    const text = doc({ version: 2, title: 'x' }, [stroke({ simulated: true, layer: { z: 1 } }), stroke({ tool: 'highlighter', points: [] })]);
    const parsed = parseInkDocument(text)!;
    expect(parsed).toEqual({
      format: 'harrowmere-ink',
      version: 1,
      unit: 28,
      strokes: [stroke({ simulated: true, layer: { z: 1 } }), stroke({ tool: 'highlighter', points: [] })],
    });
    expect(JSON.parse(JSON.stringify(parsed)).strokes[0].layer).toEqual({ z: 1 });
    expect(Object.keys(parsed)).toEqual(['format', 'version', 'unit', 'strokes']);
  });
});

describe('parseBrush', () => {
  const fallback = { tool: 'pen', color: 'auto', size: 3 };
  it.each([
    ['nothing stored', null, fallback],
    ['an empty text', '', fallback],
    ['not JSON', '{tool', fallback],
    ['JSON null', 'null', fallback],
    ['a number', '5', fallback],
    ['every field outside its set', '{"tool":"brush","color":"#000000","size":4}', fallback],
    ['a full brush', '{"tool":"highlighter","color":"#22c55e","size":5}', { tool: 'highlighter', color: '#22c55e', size: 5 }],
    ['the eraser and a size held as text', '{"tool":"eraser","size":"5"}', { tool: 'eraser', color: 'auto', size: 5 }],
    ['values whose conversion throws', '{"color":{"toString":1},"size":{"toString":1,"valueOf":1},"tool":"pen"}', fallback],
    ['one odd field among good ones', '{"tool":"highlighter","color":{"toString":1},"size":2}', { tool: 'highlighter', color: 'auto', size: 2 }],
  ])('%s', (_name, text, expected) => {
    expect(parseBrush(text)).toEqual(expected);
  });
});
