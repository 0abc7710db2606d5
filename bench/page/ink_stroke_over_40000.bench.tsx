import { newInkDocument, type InkDocument } from '../../src/ink/document';
import { makeSpreadDrawing, noteLine } from './editor-fixtures';
import type { PageBenchmark } from './harness';
import { strokeSide } from './ink-stroke';

// Made when first run: every benchmark page loads this file.
let saved: InkDocument | null = null;

/**
 * One stroke drawn over a drawing of 40,000 strokes spread down a long page (the largest under
 * the size limit); every tenth step ends the stroke, so the median is of moves and the p95 also
 * holds the frames that take a finished stroke into the drawing. WebKitGTK only: the Chromium
 * figures stay as they were.
 */
const benchmark: PageBenchmark = {
  name: 'ink_stroke_over_40000',
  target: 1.3,
  ours: strokeSide(() => (saved ??= makeSpreadDrawing(40000, 7, 40000)), 10),
  baseline: strokeSide(() => newInkDocument(noteLine), 10),
  engines: ['webkit'],
};
export default benchmark;
