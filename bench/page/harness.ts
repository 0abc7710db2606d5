// The page benchmarks: each figure is our side against a bare baseline measured in the same run
// in the same browser, the two sides alternating round by round so that a noisy neighbour hurts
// both alike. Every benchmark runs in two engines: Debian's Chromium (run.mjs) and WebKitGTK,
// the engine users run (webkit.mjs: this page served by the program's own window shell under
// Xvfb, keys pressed with xdotool, results read back through WebKitWebDriver).
//
// Adding a benchmark is one file: bench/page/<name>.bench.tsx whose default export is a
// `PageBenchmark`. Each side gets an empty, visible element and returns a `step` that performs
// one measured operation and resolves to its time in ms (measure inside the step, so set-up
// work in the step stays out of the figure), and a `dispose`. Both runners find the file and
// print "name: ratio (ours X ms, baseline Y ms)" with the medians; add the name's target to the
// summary table in scripts/bench. Run one alone: node bench/page/run.mjs --only NAME, or
// node bench/page/webkit.mjs --only NAME (on an Xvfb display of its own).
//
// A real key press: `await pressKey('a')` (editor-typing.tsx) in either engine; time it inside
// the page from the keydown, never around the call. `engines` limits a benchmark to one engine,
// `webkit` renames it or gives it fewer steps there (a key in a 1 MB note costs a second in
// WebKitGTK). A step may take as long as it needs: the WebKitGTK runner waits for it.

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
  /** The engines it runs in (default both). */
  engines?: Engine[];
  /** In WebKitGTK: another name for its figure, fewer steps or rounds. */
  webkit?: { name?: string; steps?: number; rounds?: number; warmup?: number };
}

export type Engine = 'chromium' | 'webkit';

export interface BenchResult {
  name: string;
  target: number;
  ours: number;
  baseline: number;
  ratio: number;
  /** The fastest step of each side: the floor that a busy machine's noise cannot lower. */
  oursMin: number;
  baselineMin: number;
  /** The 95th percentile of each side's steps: the slow frames a median hides. */
  oursP95: number;
  baselineP95: number;
}

function percentile(values: number[], fraction: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * fraction))];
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

export async function runBenchmark(bench: PageBenchmark, smoke: boolean, engine: Engine = 'chromium'): Promise<BenchResult> {
  const own = engine === 'webkit' ? (bench.webkit ?? {}) : {};
  const rounds = smoke ? 1 : (own.rounds ?? bench.rounds ?? 6);
  const steps = smoke ? 1 : (own.steps ?? bench.steps ?? 30);
  const warmup = smoke ? 0 : (own.warmup ?? bench.warmup ?? 3);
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
  const result = {
    ours: median(ours),
    baseline: median(baseline),
    oursMin: Math.min(...ours),
    baselineMin: Math.min(...baseline),
    oursP95: percentile(ours, 0.95),
    baselineP95: percentile(baseline, 0.95),
  };
  return { name: (engine === 'webkit' && own.name) || bench.name, target: bench.target, ...result, ratio: result.ours / result.baseline };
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
