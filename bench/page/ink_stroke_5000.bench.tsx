import { newInkDocument } from '../../src/ink/document';
import { makeDrawing, noteLine } from './editor-fixtures';
import type { PageBenchmark } from './harness';
import { strokeSide } from './ink-stroke';

const saved = makeDrawing(5000);

const benchmark: PageBenchmark = {
  name: 'ink_stroke_5000',
  target: 1.5,
  ours: strokeSide(() => saved),
  baseline: strokeSide(() => newInkDocument(noteLine)),
};
export default benchmark;
