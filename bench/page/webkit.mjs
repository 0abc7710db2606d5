// The page benchmarks of one file each (bench/page/*.bench.tsx; how to add one: harness.ts) in
// WebKitGTK, the engine users run: the benchmark page is served by the program's own window
// shell (the build target harrowmere-bench-page: the shell of `harrowmere` with this page in
// place of the application's), started with --automation through WebKitWebDriver under Xvfb.
// Each benchmark runs inside the page, timed there; keys the page asks for are pressed with
// xdotool; the figures are read back through WebKitWebDriver. Prints
// "name: ratio (ours X ms, baseline Y ms)" like run.mjs.
//
// Usage: node bench/page/webkit.mjs [--smoke] [--only NAME…]
//   It runs itself again under `xvfb-run -a`, on a display of its own. --build-only: only builds
//   (into build/bench-page and build/bench); --prebuilt: uses what such a build left.
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';

import { buildDir, makeHome, repoRoot, waitFor } from '../../tests/e2e/support/home.mjs';
import { Session, startDriver } from '../../tests/e2e/desktop/webdriver.mjs';
import { line } from './report.mjs';

const buildOnly = process.argv.includes('--build-only');
// Always a display of its own: keys typed with xdotool go to whatever has the focus there, and
// other runs (the other engine's, a test) may share the caller's display.
if (!process.env.HARROWMERE_OWN_DISPLAY && !buildOnly) {
  const again = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1600x1000x24 -noreset', process.execPath, ...process.argv.slice(1)], {
    stdio: 'inherit',
    env: { ...process.env, HARROWMERE_OWN_DISPLAY: '1' },
  });
  process.exit(again.status ?? 1);
}

const smoke = process.argv.includes('--smoke');
const onlyAt = process.argv.indexOf('--only');
const only = onlyAt >= 0 ? process.argv.slice(onlyAt + 1) : null;

function run(what, command, args, options = {}) {
  const done = spawnSync(command, args, { cwd: repoRoot, stdio: ['ignore', 'inherit', 'inherit'], ...options });
  if (done.status !== 0) throw new Error(`${what} failed`);
}

// The page into build/bench-page (the folder the target embeds), then the program around it.
const pageOut = join(buildDir, 'bench-page');
const program = join(buildDir, 'bench', 'harrowmere-bench-page');
if (!process.argv.includes('--prebuilt')) build();
if (buildOnly) process.exit(0);

function build() {
  run('building the benchmark page', 'npx', ['vite', 'build', '--config', join(repoRoot, 'bench/page/vite.config.ts')], {
    env: { ...process.env, HARROWMERE_BENCH_PAGE_OUT: pageOut },
  });
  run('configuring', 'cmake', ['-S', repoRoot, '-B', buildDir, '-DHARROWMERE_BENCH=ON'], { stdio: ['ignore', 'ignore', 'inherit'] });
  run('building harrowmere-bench-page', 'cmake', ['--build', buildDir, '--target', 'harrowmere-bench-page'], {
    stdio: ['ignore', 'ignore', 'inherit'],
  });
}

const dirs = makeHome();
const xdotool = (...args) => {
  const done = spawnSync('xdotool', args, { env: dirs.env, encoding: 'utf8' });
  if (done.status !== 0) throw new Error(`xdotool ${args.join(' ')}: ${done.stderr}`);
  return done.stdout;
};

let driver = null;
let session = null;
let failed = false;
try {
  driver = await startDriver({ env: dirs.env });
  session = await Session.create(driver.base, { 'webkitgtk:browserOptions': { binary: program, args: ['--automation'] } });
  // A step may be long (a key in a big note); `next` below answers within 20 s anyway.
  await session.post('/timeouts', { script: 120000 });
  await waitFor('the benchmark page', () => session.execute('return window.pageBench !== undefined'), 60000);
  const [window] = await waitFor('the window', () => xdotool('search', '--onlyvisible', '--name', '.').split('\n').filter(Boolean), 30000);
  // No window manager: the window gets the keyboard focus once and keeps it.
  xdotool('windowfocus', '--sync', window);

  for (const name of await session.execute("return window.pageBench.names('webkit')")) {
    if (only && !only.includes(name)) continue;
    // A fresh page for each, as in Chromium (run.mjs): nothing one leaves behind slows the next.
    await session.execute('window.__benchUsed = true; location.reload()');
    await waitFor('the benchmark page again', async () => {
      try {
        return await session.execute('return !window.__benchUsed && window.pageBench !== undefined');
      } catch {
        return false; // between the two documents
      }
    }, 60000);
    await session.execute("window.pageBench.start(arguments[0], arguments[1], 'webkit')", name, smoke);
    for (;;) {
      const { ok, value, error } = await session.run('return window.pageBench.next(20000)');
      if (!ok) throw new Error(`${name}: ${error}`);
      if (value.key !== undefined) {
        xdotool('key', '--clearmodifiers', value.key);
      } else if (value.result) {
        const result = value.result;
        line(result.name, result.ours, result.baseline, { ours: result.oursMin, baseline: result.baselineMin, oursP95: result.oursP95, baselineP95: result.baselineP95 });
        break;
      } else if (value.error) {
        console.error(`page bench (WebKitGTK): ${name}: ${value.error}`);
        failed = true;
        break;
      }
    }
  }
} finally {
  await session?.close();
  await driver?.stop();
  await dirs.remove();
}
if (failed) process.exitCode = 1;
