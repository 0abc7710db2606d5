// Bursts of new notes from outside while keys are typed, in the real program (WebKitGTK, under
// Xvfb, keys typed by xdotool 60 ms apart): for 2,000, 10,000 and 40,000 notes made in a new
// folder by another process, prints
//   flood_N: largest heartbeat gap X ms, largest gap between keys Y ms, listed Z ms after the burst
// The heartbeat is the page's (every 20 ms); the gap between keys covers the window as a whole
// (a key the shell does not pass on arrives late). Targets: both gaps within 500 ms, all notes
// listed within 2,000 ms of the burst's end.
//
// Usage: node bench/program/flood.mjs [--smoke]   (on a display of its own, under `xvfb-run -a`)
import { spawn } from 'node:child_process';
import { loadavg } from 'node:os';
import { join } from 'node:path';

import { launchOnWorkspace } from '../../tests/e2e/desktop/harness.mjs';
import { answerProbe, largestGap, startBurst } from '../../tests/e2e/support/answer-gaps.mjs';
import { stopTyping } from '../../tests/e2e/support/real-input.mjs';
import { waitFor } from '../../tests/e2e/support/home.mjs';
import { onOwnDisplay } from './support.mjs';

onOwnDisplay();

const sizes = process.argv.includes('--smoke') ? [500] : [2000, 10000, 40000];
const editor = 'textarea.note-input';

for (const count of sizes) {
  const program = await launchOnWorkspace({ files: { 'Notes/Plan.md': 'Plan\n' }, ready: editor });
  try {
    const { input, session, workspace, dirs } = program;
    await input.click(editor);
    await session.execute(answerProbe(editor));
    // Keys from a moment before the burst until a moment after the lists caught up.
    const typing = spawn('xdotool', ['type', '--delay', '60', 'k'.repeat(2000)], { env: dirs.env, stdio: 'ignore' });
    await new Promise((resolve) => setTimeout(resolve, 500));
    const burst = startBurst(join(workspace, 'Flood'), count);
    const ended = await burst.ended;
    await waitFor(
      'every new note listed',
      () => session.execute('return window.__answers.listings.some((listing) => listing.count >= arguments[0])', count + 1),
      120000,
    );
    await new Promise((resolve) => setTimeout(resolve, 1000));
    await stopTyping(typing, dirs.env, 'k');
    const record = await session.execute('return window.__answers');
    const listed = record.listings.find((listing) => listing.count >= count + 1).at - ended;
    console.log(
      `flood_${count}: largest heartbeat gap ${largestGap(record.beats)} ms, largest gap between keys ` +
        `${largestGap(record.keys.map((key) => key.at))} ms, listed ${listed} ms after the burst ` +
        `(load ${loadavg()[0].toFixed(1)})`,
    );
  } finally {
    await program.stop();
  }
}
