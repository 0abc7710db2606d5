// The page benchmarks: the sidebar's tree and search, then every bench/page/*.bench.tsx (the
// way to add one: harness.ts), in Debian's Chromium, each against a bare baseline measured in
// the same run. Prints "name: ratio (ours X ms, baseline Y ms)".
//
// Usage: node bench/page/run.mjs [--smoke] [--prebuilt] [--only NAME…]
//   --prebuilt: the page that `node bench/page/webkit.mjs --build-only` left in build/bench-page.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serveFolder } from '../../tests/e2e/browser/server.mjs';
import { buildDir } from '../../tests/e2e/support/home.mjs';
import { line } from './report.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '../..');
const smoke = process.argv.includes('--smoke');
// --only NAME…: just those benchmarks of one file each.
const onlyAt = process.argv.indexOf('--only');
const only = onlyAt >= 0 ? process.argv.slice(onlyAt + 1) : null;
const out = mkdtempSync(join(tmpdir(), 'harrowmere-bench-page-'));

function fail(message) {
  console.error(`page bench: ${message}`);
  process.exitCode = 1;
}

const prebuilt = process.argv.includes('--prebuilt');
const pageFolder = prebuilt ? join(buildDir, 'bench-page') : join(out, 'page');
if (!prebuilt) {
  const build = spawnSync('npx', ['vite', 'build', '--config', join(here, 'vite.config.ts')], {
    cwd: root,
    env: { ...process.env, HARROWMERE_BENCH_PAGE_OUT: pageFolder },
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  if (build.status !== 0) {
    rmSync(out, { recursive: true, force: true });
    throw new Error('the benchmark page did not build');
  }
}

const server = await serveFolder(pageFolder);
const browser = await chromium.launch({
  executablePath: process.env.HARROWMERE_CHROMIUM ?? '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
});
/** A fresh tab on the benchmark page. */
async function openPage() {
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  // The typing benchmarks press real keys: the browser's whole path of a keystroke (key events,
  // the editing command, selection upkeep, input event), as a user's key takes it.
  await page.exposeFunction('benchPressKey', (key) => page.keyboard.press(key));
  page.on('pageerror', (error) => fail(error.message));
  await page.goto(new URL('index.html', server.url).href);
  await page.waitForFunction(() => window.pageBench !== undefined);
  return page;
}

try {
  let page = await openPage();

  if (!only) {
    const [small, large, repeat] = smoke ? [100, 1000, 1] : [1000, 10000, 15];
    // Every folder open: building the rows in view must not grow with the Workspace.
    const renderSmall = await page.evaluate(([n, r]) => window.pageBench.treeRender(n, 200, r), [small, repeat]);
    const renderLarge = await page.evaluate(([n, r]) => window.pageBench.treeRender(n, 200, r), [large, repeat]);
    line('tree_render_10k_vs_1k', renderLarge, renderSmall);

    const built = await page.evaluate(([n, r]) => window.pageBench.treeBuild(n, 200, r), [large, repeat]);
    line('tree_build_10k', built.ours, built.baseline);

  }

  // The benchmarks of one file each (bench/page/*.bench.tsx; how to add one: harness.ts).
  // Each in a tab of its own: in the page that had typed the 1 MB note's keys, every later key
  // took longer and longer (the page's process at full load) and the next run of thousands of
  // keys never ended. What one benchmark leaves in the browser stays out of the next.
  for (const name of await page.evaluate(() => window.pageBench.names())) {
    if (only && !only.includes(name)) continue;
    await page.close();
    page = await openPage();
    const result = await page.evaluate(([n, s]) => window.pageBench.run(n, s), [name, smoke]);
    line(name, result.ours, result.baseline, { ours: result.oursMin, baseline: result.baselineMin, oursP95: result.oursP95, baselineP95: result.baselineP95 });
  }

  // Undo history of a 1 MB note: the live heap with the view open after typed edits and undos,
  // less the same view after one typed letter. Not a ratio: the figure is in MB.
  if (!only || only.includes('undo_memory_1m')) {
    const cdp = await page.context().newCDPSession(page);
    const heapAfterGc = async () => {
      for (let pass = 0; pass < 3; pass += 1) await cdp.send('HeapProfiler.collectGarbage');
      return (await cdp.send('Runtime.getHeapUsage')).usedSize / 1e6;
    };
    const heaps = { true: [], false: [] };
    for (let round = 0; round < (smoke ? 1 : 3); round += 1) {
      for (const withHistory of round % 2 ? [false, true] : [true, false]) {
        await page.evaluate(([w, e, u]) => window.pageBench.openForMemory(w, e, u), [withHistory, ...(smoke ? [5, 2] : [150, 50])]);
        heaps[withHistory].push(await heapAfterGc());
        await page.evaluate(() => window.pageBench.closeForMemory());
      }
    }
    const middle = (values) => values.sort((a, b) => a - b)[values.length >> 1];
    const [history, plain] = [middle(heaps.true), middle(heaps.false)];
    console.log(`undo_memory_1m: ${(history - plain).toFixed(2)} MB (heap with history ${history.toFixed(1)} MB, without ${plain.toFixed(1)} MB)`);
  }
} finally {
  await browser.close();
  await server.close();
  rmSync(out, { recursive: true, force: true });
}
