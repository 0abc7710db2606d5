// The benchmarks that each live in a file of their own (*.bench.tsx, see harness.ts), found at
// build time so that adding one needs no other change.
import { runBenchmark, type PageBenchmark } from './harness';

const modules = import.meta.glob<{ default: PageBenchmark }>('./*.bench.tsx', { eager: true });
const benchmarks = Object.values(modules).map((module) => module.default);

export const fileBenchmarks = {
  names: (): string[] => benchmarks.map((bench) => bench.name),
  run: (name: string, smoke: boolean) => {
    const bench = benchmarks.find((candidate) => candidate.name === name);
    if (!bench) throw new Error(`no page benchmark ${name}`);
    return runBenchmark(bench, smoke);
  },
};
