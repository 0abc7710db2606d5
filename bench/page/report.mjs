// The line each page figure prints, in both engines; scripts/bench's summary reads it.
export function line(name, ours, baseline, minimums = null) {
  const floor = minimums ? `; fastest steps ${minimums.ours.toFixed(2)} ms against ${minimums.baseline.toFixed(2)} ms, ${(minimums.ours / minimums.baseline).toFixed(2)}` : '';
  const slow = minimums?.oursP95 ? `; p95 ${minimums.oursP95.toFixed(2)} ms against ${minimums.baselineP95.toFixed(2)} ms, ${(minimums.oursP95 / minimums.baselineP95).toFixed(2)}` : '';
  console.log(`${name}: ${(ours / baseline).toFixed(2)} (ours ${ours.toFixed(2)} ms, baseline ${baseline.toFixed(2)} ms${floor}${slow})`);
}
