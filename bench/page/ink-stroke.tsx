// What the stroke benchmarks share: one pointer-move frame of a stroke in progress over a given
// drawing, its time from the move's handling to the end of the frame's rendering.
import type { InkDocument } from '../../src/ink/document';
import { makeNote, mountEditor } from './editor-fixtures';
import { measureNextFrame, nextTask, type BenchSide } from './harness';

const strokePoints = 2000;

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

/**
 * Frames of a 2,000-point stroke in progress over `ink()`. With `endEvery`, every so many steps
 * the stroke ends instead (it joins the drawing) and the next begins, so that the frame which
 * takes a finished stroke in is among those measured.
 */
export function strokeSide(ink: () => InkDocument, endEvery = 0) {
  return async (root: HTMLElement): Promise<BenchSide> => {
    const editor = mountEditor(root, makeNote(4000), ink(), true);
    const { page } = editor;
    page.dispatchEvent(pointer('pointerdown', ...livePoint(0)));
    for (let i = 1; i < strokePoints; i++) page.dispatchEvent(pointer('pointermove', ...livePoint(i)));
    await measureNextFrame();
    let i = strokePoints;
    let steps = 0;
    return {
      step: async () => {
        await nextTask();
        const ending = endEvery > 0 && ++steps % endEvery === 0;
        const start = performance.now();
        if (ending) {
          page.dispatchEvent(pointer('pointerup', ...livePoint(i)));
          page.dispatchEvent(pointer('pointerdown', ...livePoint(++i)));
        } else {
          page.dispatchEvent(pointer('pointermove', ...livePoint(i++)));
        }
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
