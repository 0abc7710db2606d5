import type { InkDocument } from '../../src/ink/document';
import { newInkDocument } from '../../src/ink/document';
import { makeDrawing, makeNote, mountEditor, noteLine } from './editor-fixtures';
import { measureNextFrame, nextTask, type BenchSide, type PageBenchmark } from './harness';

const strokePoints = 2000;
const saved = makeDrawing(5000);

function pointer(type: string, x: number, y: number): PointerEvent {
  return new PointerEvent(type, {
    bubbles: true,
    cancelable: true,
    pointerId: 7,
    pointerType: 'mouse',
    isPrimary: true,
    button: type === 'pointermove' ? -1 : 0,
    buttons: 1,
    clientX: x,
    clientY: y,
    pressure: 0.5,
  });
}

/** A zig-zag over the visible page, so every frame's live path stays on screen. */
function livePoint(i: number): [number, number] {
  return [60 + ((i * 7) % 1100), 80 + ((i * 13) % 600)];
}

/** One pointer-move frame of a 2,000-point stroke in progress, over the given drawing. */
function strokeSide(ink: InkDocument) {
  return async (root: HTMLElement): Promise<BenchSide> => {
    const editor = mountEditor(root, makeNote(4000), ink, true);
    const { page } = editor;
    page.dispatchEvent(pointer('pointerdown', ...livePoint(0)));
    for (let i = 1; i < strokePoints; i++) page.dispatchEvent(pointer('pointermove', ...livePoint(i)));
    await measureNextFrame();
    let i = strokePoints;
    return {
      step: async () => {
        await nextTask();
        const start = performance.now();
        page.dispatchEvent(pointer('pointermove', ...livePoint(i++)));
        const handled = performance.now() - start;
        return handled + (await measureNextFrame());
      },
      dispose: () => {
        page.dispatchEvent(pointer('pointercancel', ...livePoint(i)));
        editor.dispose();
      },
    };
  };
}

const benchmark: PageBenchmark = {
  name: 'ink_stroke_5000',
  target: 1.5,
  ours: strokeSide(saved),
  baseline: strokeSide(newInkDocument(noteLine)),
};
export default benchmark;
