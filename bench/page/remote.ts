// How a runner outside the page drives it. Chromium's runner (run.mjs) calls into the page and
// exposes `benchPressKey`, which presses a key through the browser's input pipeline. WebKitGTK's
// (webkit.mjs) can only ask: it starts a benchmark with `start`, then calls `next` over and over;
// `next` answers the key the page wants pressed (which the runner presses with xdotool) or the
// finished result. A key asked for counts as pressed once its trusted keyup reached the page.
import type { BenchResult, Engine } from './harness';
import { fileBenchmarks } from './registry';

declare global {
  interface Window {
    /** Presses a key through the browser's own input pipeline (set up by run.mjs). */
    benchPressKey?: (key: string) => Promise<void>;
  }
}

let wanted: { key: string; pressed: () => void } | null = null;
let wake: (() => void) | null = null;

window.addEventListener(
  'keyup',
  (event) => {
    if (!wanted || !event.isTrusted || event.key !== wanted.key) return;
    const { pressed } = wanted;
    wanted = null;
    pressed();
  },
  true,
);

/** A real key press, as a user's key arrives; resolves once it has been released. */
export function pressKey(key: string): Promise<void> {
  if (window.benchPressKey) return window.benchPressKey(key);
  if (wanted) throw new Error(`the page asked for "${key}" while "${wanted.key}" was not pressed yet`);
  return new Promise((resolve) => {
    wanted = { key, pressed: resolve };
    wake?.();
  });
}

type Outcome = { result: BenchResult } | { error: string };
let outcome: Outcome | null = null;

/** Starts one benchmark of the file benchmarks in WebKitGTK; `next` follows it. */
function start(name: string, smoke: boolean, engine: Engine): void {
  outcome = null;
  wanted = null;
  fileBenchmarks.run(name, smoke, engine).then(
    (result) => (outcome = { result }),
    (error: unknown) => (outcome = { error: error instanceof Error ? `${error.message}\n${error.stack ?? ''}` : String(error) }),
  ).finally(() => wake?.());
}

/** The key to press, the outcome once there is one, or `{ waiting: true }` after `ms`. */
async function next(ms: number): Promise<{ key: string } | Outcome | { waiting: true }> {
  const answer = () => (outcome ? outcome : wanted ? { key: wanted.key } : null);
  const now = answer();
  if (now) return now;
  await new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, ms);
    wake = () => {
      clearTimeout(timer);
      resolve();
    };
  });
  wake = null;
  return answer() ?? { waiting: true };
}

export const remoteRun = { start, next };
