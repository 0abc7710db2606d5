// The benchmarks that each live in a file of their own (*.bench.tsx, see harness.ts), found at
// build time so that adding one needs no other change.
import { runBenchmark, type Engine, type PageBenchmark } from './harness';

const modules = import.meta.glob<{ default: PageBenchmark }>('./*.bench.tsx', { eager: true });
const benchmarks = Object.values(modules).map((module) => module.default);

const runsIn = (bench: PageBenchmark, engine: Engine) => (bench.engines ?? ['chromium', 'webkit']).includes(engine);

export const fileBenchmarks = {
  /** The benchmarks of one engine, by their file's name (what --only takes). */
  names: (engine: Engine = 'chromium'): string[] => benchmarks.filter((bench) => runsIn(bench, engine)).map((bench) => bench.name),
  run: (name: string, smoke: boolean, engine: Engine = 'chromium') => {
    const bench = benchmarks.find((candidate) => candidate.name === name);
    if (!bench) throw new Error(`no page benchmark ${name}`);
    return runBenchmark(bench, smoke, engine);
  },
};
