// How large a drawing is once saved, and the limit the desktop app holds it to both ways: a
// drawing file past it is not opened, so none is ever written past it.
import type { InkDocument, InkStroke } from './document';

export const maxInkBytes = 8 * 1024 * 1024;

/** Bytes of `text` in UTF-8, as the drawing file holds it. */
function utf8Length(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    // A surrogate pair is one character of four bytes; a lone surrogate is written as U+FFFD.
    else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      bytes += 4;
      i += 1;
    } else bytes += 3;
  }
  return bytes;
}

// Strokes never change once made, so each is written out once however often the drawing grows
// or is saved: a drawing of many thousand strokes costs a whole stringify otherwise, each time.
interface StrokeText {
  text: string;
  bytes: number;
}
const strokeTexts = new WeakMap<InkStroke, StrokeText>();

function textOf(stroke: InkStroke): StrokeText {
  let written = strokeTexts.get(stroke);
  if (written === undefined) {
    const text = JSON.stringify(stroke);
    written = { text, bytes: utf8Length(text) };
    strokeTexts.set(stroke, written);
  }
  return written;
}

/** The size of the file `{ ...ink, strokes }` is saved as. */
export function inkDocumentBytes(ink: InkDocument, strokes: readonly InkStroke[]): number {
  let bytes = utf8Length(JSON.stringify({ ...ink, strokes: [] }));
  for (const stroke of strokes) bytes += textOf(stroke).bytes;
  return bytes + Math.max(0, strokes.length - 1);
}

const emptyStrokesAtEnd = '"strokes":[]}';

/** The text of `{ ...ink, strokes }`, exactly as JSON.stringify writes it. */
export function inkDocumentText(ink: InkDocument, strokes: readonly InkStroke[]): string {
  const head = JSON.stringify({ ...ink, strokes: [] });
  // Strokes come last in every drawing this page makes; any other order is written whole.
  if (!head.endsWith(emptyStrokesAtEnd)) return JSON.stringify({ ...ink, strokes });
  const texts = new Array<string>(strokes.length);
  for (let i = 0; i < strokes.length; i++) texts[i] = textOf(strokes[i]).text;
  return `${head.slice(0, -2)}${texts.join(',')}]}`;
}

/**
 * `size` (above `limit`) in MB with one decimal, or as many more as it takes not to read as the
 * limit itself: 8,389,008 bytes against 8 MB is "8.0004", never "8.0".
 */
export function megabytesAbove(size: number, limit: number): string {
  const mb = 1024 * 1024;
  for (let decimals = 1; ; decimals += 1) {
    const scale = 10 ** decimals;
    const shown = Math.floor((size * scale * 2 + mb) / (mb * 2));
    // One byte is under a millionth of a MB: seven decimals always tell it from the limit.
    if (shown * mb !== limit * scale || decimals === 7) {
      const fraction = String(shown % scale).padStart(decimals, '0');
      return `${Math.floor(shown / scale)}.${fraction}`;
    }
  }
}

export function strokeTooLargeText(size: number): string {
  return `This stroke was not added: the drawing would be ${megabytesAbove(size, maxInkBytes)} MB, larger than the ${maxInkBytes / (1024 * 1024)} MB a drawing may be. Earlier strokes are kept.`;
}
