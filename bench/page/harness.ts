// The page benchmarks: each figure is our side against a bare baseline measured in the same run
// in the same browser, the two sides alternating round by round so that a noisy neighbour hurts
// both alike.
//
// Adding a benchmark is one file: bench/page/<name>.bench.tsx whose default export is a
// `PageBenchmark`. Each side gets an empty, visible element and returns a `step` that performs
// one measured operation and resolves to its time in ms (measure inside the step, so set-up
// work in the step stays out of the figure), and a `dispose`. run.mjs finds the file and prints
// "name: ratio (ours X ms, baseline Y ms)" with the medians; add the name's target to the
// summary table in scripts/bench. Run one alone: node bench/page/run.mjs --only NAME.

export interface BenchSide {
  step: () => number | Promise<number>;
  dispose: () => void;
}

export interface PageBenchmark {
  name: string;
  /** The largest ratio ours / baseline that meets the target. */
  target: number;
  ours: (root: HTMLElement) => Promise<BenchSide> | BenchSide;
  baseline: (root: HTMLElement) => Promise<BenchSide> | BenchSide;
  /** Measured steps per side and round (default 30). */
  steps?: number;
  /** Rounds, each running both sides (default 6). */
  rounds?: number;
  /** Unmeasured steps before each side's measured ones (default 3). */
  warmup?: number;
}

export interface BenchResult {
  name: string;
  target: number;
  ours: number;
  baseline: number;
  ratio: number;
  /** The fastest step of each side: the floor that a busy machine's noise cannot lower. */
  oursMin: number;
  baselineMin: number;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

async function measureSide(make: PageBenchmark['ours'], steps: number, warmup: number, into: number[]) {
  const root = document.createElement('div');
  root.style.cssText = 'position:fixed;inset:0;display:flex;flex-direction:column;';
  document.body.append(root);
  const side = await make(root);
  try {
    for (let i = 0; i < warmup; i++) await side.step();
    for (let i = 0; i < steps; i++) into.push(await side.step());
  } finally {
    side.dispose();
    root.remove();
  }
}

export async function runBenchmark(bench: PageBenchmark, smoke: boolean): Promise<BenchResult> {
  const rounds = smoke ? 1 : (bench.rounds ?? 6);
  const steps = smoke ? 1 : (bench.steps ?? 30);
  const warmup = smoke ? 0 : (bench.warmup ?? 3);
  const ours: number[] = [];
  const baseline: number[] = [];
  for (let round = 0; round < rounds; round++) {
    const order: [PageBenchmark['ours'], number[]][] = [
      [bench.ours, ours],
      [bench.baseline, baseline],
    ];
    if (round % 2) order.reverse();
    for (const [make, into] of order) await measureSide(make, steps, warmup, into);
  }
  const result = { ours: median(ours), baseline: median(baseline), oursMin: Math.min(...ours), baselineMin: Math.min(...baseline) };
  return { name: bench.name, target: bench.target, ...result, ratio: result.ours / result.baseline };
}

/** Resolves in a fresh task, after whatever rendering the browser had pending. */
export function nextTask(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });
}

/** The time from the start of the next frame to the end of its rendering. */
export function measureNextFrame(): Promise<number> {
  return new Promise((resolve) => {
    requestAnimationFrame((frameStart) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve(performance.now() - frameStart);
      channel.port2.postMessage(null);
    });
  });
}
