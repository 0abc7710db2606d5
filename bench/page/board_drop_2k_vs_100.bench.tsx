// A card dropped into another column on a Board of 2,000 tasks against the same drop on a Board
// of 100: from the pointer leaving the button to the commit that shows the card in its new
// column, with the write answered at once. Columns mount only the cards in and near view, so
// the long Board must cost about what the short one does.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { Board, boardTasks, instantApi } from './board-fixtures';
import { nextTask, type BenchSide, type PageBenchmark } from './harness';
import { benchEngine } from './engine';

const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

function pointer(type: string, target: EventTarget, x: number, y: number) {
  target.dispatchEvent(
    new PointerEvent(type, {
      bubbles: true,
      cancelable: true,
      clientX: x,
      clientY: y,
      button: 0,
      buttons: type === 'pointerup' ? 0 : 1,
      isPrimary: true,
      pointerId: 1,
      pointerType: 'mouse',
    }),
  );
}

function centre(element: Element) {
  const rect = element.getBoundingClientRect();
  return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
}

function until(what: string, check: () => boolean): Promise<void> {
  return new Promise((resolve, reject) => {
    if (check()) return resolve();
    const observer = new MutationObserver(() => {
      if (!check()) return;
      observer.disconnect();
      clearTimeout(timer);
      resolve();
    });
    const timer = setTimeout(() => {
      observer.disconnect();
      reject(new Error(`board_drop: ${what} did not happen`));
    }, 10_000);
    observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['class'] });
  });
}

/** Waits until no card moves between two frames: the cards that made room have arrived. */
async function steady(root: HTMLElement) {
  let last = '';
  for (let round = 0; round < 600; round += 1) {
    await frame();
    const now = [...root.querySelectorAll('[data-task-id]')].map((card) => card.getBoundingClientRect().top).join();
    if (now === last) return;
    last = now;
  }
  throw new Error('board_drop: the cards never came to rest');
}

/**
 * Each step drags the top card of Todo onto the top card of In Progress, which puts it right
 * after that card, in view.
 */
function boardSide(total: number) {
  return async (root: HTMLElement): Promise<BenchSide> => {
    const engine = benchEngine(instantApi(boardTasks(total)));
    const stop = engine.start();
    const reactRoot = createRoot(root);
    flushSync(() => reactRoot.render(<Board engine={engine} />));
    await until('the first render', () => root.querySelector('[data-drop-area="col_doing"] [data-task-id]') !== null);
    await frame();
    return {
      step: async () => {
        await steady(root);
        const moved = root.querySelector('[data-drop-area="col_todo"] [data-task-id]')!;
        const target = root.querySelector('[data-drop-area="col_doing"] [data-task-id]')!;
        const id = moved.getAttribute('data-task-id')!;
        const handle = moved.querySelector('[aria-label="Drag to reorder"]')!;
        const grip = centre(handle);
        // Steer by the dragged copy itself until it covers the target card: cards that made
        // room at the previous drop may still be on their way.
        let at = { x: grip.x, y: grip.y };
        pointer('pointerdown', handle, at.x, at.y);
        at = { x: at.x + 10, y: at.y };
        pointer('pointermove', document, at.x, at.y);
        // The dragged copy is rendered once the library has taken the move as a drag, which on a
        // busy machine can take more than the next frame.
        await until(`the drag of ${id} to start`, () => document.querySelector('.rotate-1') !== null);
        for (let pass = 0; pass < 3; pass += 1) {
          const copy = document.querySelector('.rotate-1');
          if (!copy) throw new Error(`board_drop: the drag of ${id} ended before its drop`);
          const need = { x: centre(target).x - centre(copy).x, y: centre(target).y - centre(copy).y };
          const from = at;
          for (let step = 1; step <= 4; step += 1) {
            at = { x: from.x + (need.x * step) / 4, y: from.y + (need.y * step) / 4 };
            pointer('pointermove', document, at.x, at.y);
            await frame();
          }
        }
        // The drop goes where the last drawn frame had the card over; wait until that is the target.
        const doingArea = root.querySelector('[data-drop-area="col_doing"]')!;
        await until(`the drag of ${id} over In Progress`, () => doingArea.classList.contains('bg-blue-50'));
        await nextTask();
        const shownAfterTarget = () => {
          const ids = [...root.querySelectorAll('[data-drop-area="col_doing"] [data-task-id]')].map((card) =>
            card.getAttribute('data-task-id'),
          );
          return ids[1] === id;
        };
        const start = performance.now();
        pointer('pointerup', document, at.x, at.y);
        await until(`the drop of ${id}`, shownAfterTarget);
        const ms = performance.now() - start;
        return ms;
      },
      dispose: () => {
        reactRoot.unmount();
        stop();
      },
    };
  };
}

const benchmark: PageBenchmark = {
  name: 'board_drop_2k_vs_100',
  target: 2,
  ours: boardSide(2000),
  baseline: boardSide(100),
  steps: 10,
  rounds: 4,
  warmup: 2,
  // The drag is steered with synthetic pointer events; in WebKitGTK, after a few drops, the drag
  // library no longer takes them up as a drag.
  engines: ['chromium'],
};
export default benchmark;
