// Start-up of the desktop program against a bare WebKitGTK window that loads a blank page
// (startup_baseline, blank_window.c), both started the same way under Xvfb by WebKitWebDriver
// and timed from the launch request to a mark the page itself takes: for Harrowmere the first
// frame after today's Daily note is open in the editor, for the baseline its load event. The
// first start of each program is left out: the figure is a second start, with warm caches.
// Prints "startup_second_start: ratio (ours X ms, baseline Y ms)": the median of the rounds'
// ratios, and the median times.
//
// Usage: node bench/startup/run.mjs [--smoke] [--rounds N]   (starts Xvfb itself without a display)
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, readlinkSync, realpathSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const smoke = process.argv.includes('--smoke');
const roundsAt = process.argv.indexOf('--rounds');
const rounds = smoke ? 1 : roundsAt >= 0 ? Number(process.argv[roundsAt + 1]) : 7;

if (!process.env.DISPLAY) {
  const run = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1600x1000x24 -noreset', process.execPath, ...process.argv.slice(1)], {
    stdio: 'inherit',
  });
  process.exit(run.status ?? 1);
}

const { buildDir, makeHome, scaled, waitFor, writeFiles } = await import('../../tests/e2e/support/home.mjs');
const { driverCommands } = await import('../../tests/e2e/desktop/harness.mjs');
const { Session, startDriver } = await import('../../tests/e2e/desktop/webdriver.mjs');

const programs = {
  ours: { binary: resolve(process.env.HARROWMERE_APP ?? join(buildDir, 'bin', 'harrowmere')), shown: 'textarea.note-input' },
  baseline: { binary: join(buildDir, 'bench', 'startup_baseline'), shown: null },
};
for (const { binary } of Object.values(programs)) {
  if (!existsSync(binary)) {
    console.error(`startup bench: ${binary} is not built`);
    process.exit(1);
  }
}

// Resolves to the page's own clock (epoch milliseconds) at the first frame after `selector` is
// in the document, or, without a selector, at the end of the load event.
const pageMark = `
  const selector = arguments[0];
  const done = arguments[arguments.length - 1];
  const stamp = () => requestAnimationFrame(() => done(performance.timeOrigin + performance.now()));
  if (!selector) {
    const loaded = () => {
      const nav = performance.getEntriesByType('navigation')[0];
      done(nav && nav.loadEventEnd > 0 ? performance.timeOrigin + nav.loadEventEnd : performance.timeOrigin + performance.now());
    };
    if (document.readyState === 'complete') setTimeout(loaded); else addEventListener('load', () => setTimeout(loaded));
    return;
  }
  if (document.querySelector(selector)) return stamp();
  const watch = new MutationObserver(() => {
    if (!document.querySelector(selector)) return;
    watch.disconnect();
    stamp();
  });
  watch.observe(document, { childList: true, subtree: true });`;

// Processes still running from `binary` in this home (the previous start must be gone).
function running(binary, home) {
  const exe = realpathSync(binary);
  return readdirSync('/proc').filter((entry) => {
    if (!/^\d+$/.test(entry)) return false;
    try {
      return readlinkSync(`/proc/${entry}/exe`) === exe && readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0').includes(`HOME=${home}`);
    } catch {
      return false;
    }
  });
}

const epochNow = () => performance.timeOrigin + performance.now();

async function start(driver, dirs, program) {
  const launched = epochNow();
  const session = await Session.create(driver.base, { 'webkitgtk:browserOptions': { binary: program.binary, args: ['--automation'] } });
  try {
    // The mark waits for the page's first frame: WebDriver's own 30 s for a script is less than a
    // start takes on a machine loaded many times over.
    await session.post('/timeouts', { script: scaled(30000) });
    const shown = await session.post('/execute/async', { script: pageMark, args: [program.shown] });
    return shown - launched;
  } finally {
    await session.close();
    await waitFor('the program to end', () => running(program.binary, dirs.home).length === 0, 30000);
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const dirs = makeHome();
const driver = await startDriver({ env: dirs.env });
try {
  // A Workspace as a user's might be after a few weeks: notes in folders and a month of Daily notes.
  const workspace = join(dirs.home, 'Notes');
  mkdirSync(workspace, { recursive: true });
  const files = {};
  for (let i = 0; i < 60; i += 1) files[`Folder ${i % 6}/Note ${i}.md`] = `# Note ${i}\n\n${'Some words of a note. '.repeat(40)}\n`;
  for (let day = 1; day <= 30; day += 1) files[`Daily/2026/11/2026-11-${String(day).padStart(2, '0')}.md`] = `Day ${day}\n`;
  writeFiles(workspace, files);
  driverCommands(dirs, { cmd: 'activate_workspace', args: { path: workspace, allowNonEmpty: true } });

  const times = { ours: [], baseline: [] };
  // The first start of each program warms the caches and is not counted.
  for (const program of Object.values(programs)) await start(driver, dirs, program);
  for (let round = 0; round < rounds; round += 1) {
    // Alternating order: a busy neighbour then slows both alike.
    const order = round % 2 === 0 ? ['ours', 'baseline'] : ['baseline', 'ours'];
    for (const name of order) times[name].push(await start(driver, dirs, programs[name]));
  }
  const ours = median(times.ours);
  const baseline = median(times.baseline);
  // The two starts of a round ran back to back, under the same load: the figure is the median
  // of the rounds' own ratios.
  const ratio = median(times.ours.map((t, round) => t / times.baseline[round]));
  if (smoke) {
    console.log('startup bench: both programs started and showed their page');
  } else {
    console.log(`startup_second_start: ${ratio.toFixed(2)} (ours ${ours.toFixed(0)} ms, baseline ${baseline.toFixed(0)} ms)`);
    console.log(`  rounds: ours ${times.ours.map((t) => t.toFixed(0)).join(' ')}; baseline ${times.baseline.map((t) => t.toFixed(0)).join(' ')}`);
  }
} finally {
  await driver.stop();
  await dirs.remove();
}
