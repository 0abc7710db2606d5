// The Board of 2,000 tasks from its first render until its cards are painted, against the same
// for a Board of 100. Only the cards in and near view are mounted, so the tasks off screen must
// not make the first paint take longer.
import { createRoot } from 'react-dom/client';
import { Board, boardTasks, instantApi } from './board-fixtures';
import { nextTask, type BenchSide, type PageBenchmark } from './harness';
import { benchEngine } from './engine';

function painted(root: HTMLElement): Promise<number> {
  return new Promise((resolve, reject) => {
    const started = performance.now();
    const look = () => {
      if (root.querySelector('[data-drop-area="col_doing"] [data-task-id]')) {
        // The frame that shows them, then the task after it: painted.
        requestAnimationFrame(() => void nextTask().then(() => resolve(performance.now())));
      } else if (performance.now() - started > 20_000) {
        reject(new Error('board_first_paint: no card was shown'));
      } else {
        setTimeout(look, 0);
      }
    };
    look();
  });
}

function firstPaint(total: number) {
  return (root: HTMLElement): BenchSide => ({
    step: async () => {
      const engine = benchEngine(instantApi(boardTasks(total)));
      await nextTask();
      const start = performance.now();
      const stop = engine.start();
      const reactRoot = createRoot(root);
      reactRoot.render(<Board engine={engine} />);
      const end = await painted(root);
      reactRoot.unmount();
      stop();
      return end - start;
    },
    dispose: () => undefined,
  });
}

const benchmark: PageBenchmark = {
  name: 'board_first_paint_2000',
  target: 1.5,
  ours: firstPaint(2000),
  baseline: firstPaint(100),
  steps: 8,
  rounds: 4,
  warmup: 1,
};
export default benchmark;
