// Start-up, the file list and idle work of the desktop program on big Workspaces (WebKitGTK under
// Xvfb), each figure against its baseline in the same run. Prints
//   start_key_10k: ratio (ours X ms, baseline Y ms)    launch until a key can be typed into today's
//   start_key_100k: ratio (...)                        Daily note, against a bare WebKitGTK window's
//                                                      launch until its blank page has loaded
//   file_list_growth: ratio (ours ×A, baseline ×B)     how much longer the page's file list takes
//                                                      at 100,000 notes than at 10,000, against the
//                                                      same growth of a native walk with a stat
//                                                      of every note (`find -printf`)
//   idle_cpu_10k: ratio (ours X s, baseline Y s)       CPU of all the program's processes over the
//                                                      idle window with the caret blinking in a
//                                                      note, against a bare text area's window
//   idle_memory_10k: ratio (ours X MB, baseline Y MB)  anonymous PSS of all processes, idle after
//   idle_memory_100k: ratio (...)                      start, against the blank window's
// Every ratio is the median of the ratios of pairs taken back to back (the order alternating), so a
// busy neighbour slows both sides of a pair alike. The first start of each program warms the
// caches and is not counted.
//
// Usage: node bench/startup/workspace.mjs [--smoke] [--pairs N] [--idle-seconds S (0: none)] [--sizes 10000,100000]
//   (starts Xvfb itself without a display of its own)
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, readlinkSync, realpathSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';
import { setTimeout as sleep } from 'node:timers/promises';

import { anonPssMb, cpuSeconds, onOwnDisplay } from '../program/support.mjs';

onOwnDisplay();

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at >= 0 ? Number(process.argv[at + 1]) : fallback;
};
const smoke = process.argv.includes('--smoke');
const pairs = smoke ? 1 : option('--pairs', 3);
const idleSeconds = smoke ? 2 : option('--idle-seconds', 60);
const sizesAt = process.argv.indexOf('--sizes');
const sizes = smoke ? [300] : sizesAt >= 0 ? process.argv[sizesAt + 1].split(',').map(Number) : [10_000, 100_000];
// The engine's and the page's work after start settles within this; memory is read after it.
const settleMs = smoke ? 500 : 4000;

const { buildDir, makeHome, waitFor } = await import('../../tests/e2e/support/home.mjs');
const { driverCommands } = await import('../../tests/e2e/desktop/harness.mjs');
const { Session, startDriver } = await import('../../tests/e2e/desktop/webdriver.mjs');
const { RealInput } = await import('../../tests/e2e/support/real-input.mjs');

const ours = resolve(process.env.HARROWMERE_APP ?? join(buildDir, 'bin', 'harrowmere'));
const bare = resolve(process.env.HARROWMERE_BASELINE_APP ?? join(buildDir, 'bench', 'startup_baseline'));
for (const binary of [ours, bare]) {
  if (!existsSync(binary)) {
    console.error(`start-up bench: ${binary} is not built`);
    process.exit(1);
  }
}
const programs = {
  ours: { binary: ours, args: [], title: 'Harrowmere', shown: 'textarea.note-input', caret: 'textarea.note-input' },
  blank: { binary: bare, args: [], title: 'Blank', shown: null },
  textarea: { binary: bare, args: ['--textarea'], title: 'Blank', shown: null, caret: 'textarea' },
};

// Resolves to the page's clock (epoch ms) once a key could be typed: the first frame after
// `selector` is in the document and a task after that frame (work the frame queued, such as
// building the sidebar's tree, delays it as it would a key). Without a selector: the end of the
// load event.
const pageMark = `
  const selector = arguments[0];
  const done = arguments[arguments.length - 1];
  const stamp = () => requestAnimationFrame(() => setTimeout(() => done(performance.timeOrigin + performance.now())));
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

// The page's file list as the store asks for it: the command's round trip until the parsed
// list is in the page. Answers [milliseconds, entries].
const listInPage = `
  const done = arguments[arguments.length - 1];
  const start = performance.now();
  window.__HARROWMERE_INTERNALS__.invoke('list_workspace_files', {}).then(
    (files) => done([performance.now() - start, files.length]),
    (error) => done([-1, String(error)]),
  );`;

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
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** Notes of a few hundred bytes in folders of 100, and a month of Daily notes. */
function writeWorkspace(folder, count) {
  const line = 'Some words of a note, a plan for the week and a list of things to do.\n';
  for (let i = 0; i < count; i += 1) {
    const dir = join(folder, `Folder ${Math.floor(i / 100)}`);
    if (i % 100 === 0) mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, `Note ${i}.md`), `# Note ${i}\n\n${line.repeat(1 + (i % 5))}`);
  }
  const daily = join(folder, 'Daily', '2026', '11');
  mkdirSync(daily, { recursive: true });
  for (let day = 1; day <= 30; day += 1) writeFileSync(join(daily, `2026-11-${String(day).padStart(2, '0')}.md`), `Day ${day}\n`);
}

/** A native listing of `folder`: a walk with a stat of every file, as `find` does it. */
function nativeListingMs(folder) {
  const start = process.hrtime.bigint();
  const run = spawnSync('find', [folder, '-type', 'f', '-printf', '%s %T@ %P\\n'], { maxBuffer: 1 << 28 });
  if (run.status !== 0) throw new Error(`find failed: ${run.stderr}`);
  return Number(process.hrtime.bigint() - start) / 1e6;
}

const dirs = makeHome();
const driver = await startDriver({ env: dirs.env });

// On a loaded machine a start on 100,000 notes can take longer than WebDriver's usual 30 s.
const longMs = 300_000;
async function executeLong(session, script, args) {
  await session.post('/timeouts', { script: longMs });
  const reply = await fetch(`${session.url}/execute/async`, {
    method: 'POST',
    signal: AbortSignal.timeout(longMs + 10_000),
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ script, args }),
  });
  const body = await reply.json();
  if (!reply.ok) throw new Error(`the page script failed: ${JSON.stringify(body.value)}`);
  return body.value;
}

/** Starts `program`, runs `during(session, pid, shownMs)` while it shows, then ends it. */
async function withProgram(program, during = async () => undefined) {
  const launched = epochNow();
  const session = await Session.create(driver.base, { 'webkitgtk:browserOptions': { binary: program.binary, args: ['--automation', ...program.args] } });
  try {
    const shown = (await executeLong(session, pageMark, [program.shown])) - launched;
    const [pid] = running(program.binary, dirs.home).map(Number);
    return await during(session, pid, shown);
  } finally {
    await session.close();
    await waitFor('the program to end', () => running(program.binary, dirs.home).length === 0, 60000);
  }
}

/** Pairs of `measure(programName)` for ours and `other`, alternating; answers the two lists. */
async function paired(other, measure) {
  const taken = { ours: [], [other]: [] };
  for (let pair = 0; pair < pairs; pair += 1) {
    const order = pair % 2 === 0 ? ['ours', other] : [other, 'ours'];
    for (const name of order) taken[name].push(await measure(name));
  }
  return [taken.ours, taken[other]];
}

const report = (name, oursValues, baseValues, unit, digits = 0) => {
  const ratio = median(oursValues.map((value, pair) => value / baseValues[pair]));
  const shown = (values) => median(values).toFixed(digits);
  console.log(`${name}: ${ratio.toFixed(2)} (ours ${shown(oursValues)} ${unit}, baseline ${shown(baseValues)} ${unit})`);
  console.log(`  pairs: ours ${oursValues.map((v) => v.toFixed(digits)).join(' ')}; baseline ${baseValues.map((v) => v.toFixed(digits)).join(' ')}`);
};

try {
  console.log(`load at the start ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
  const listings = {};
  for (const count of sizes) {
    const label = count >= 1000 ? `${count / 1000}k` : String(count);
    const workspace = join(dirs.home, `Notes ${label}`);
    writeWorkspace(workspace, count);
    driverCommands(dirs, { cmd: 'activate_workspace', args: { path: workspace, allowNonEmpty: true } });
    if (!smoke) {
      await withProgram(programs.ours);
      await withProgram(programs.blank);
    }

    // Start to a typed key, and the memory once the start has settled.
    const memory = { ours: [], blank: [] };
    const lists = { ours: [], native: [] };
    const [startOurs, startBlank] = await paired('blank', (name) =>
      withProgram(programs[name], async (session, pid, shown) => {
        await sleep(settleMs);
        memory[name].push(anonPssMb(pid));
        if (name === 'ours') {
          for (let i = 0; i < 3; i += 1) {
            const [ms, entries] = await executeLong(session, listInPage, []);
            if (ms < 0 || entries !== count + 30) throw new Error(`the page's file list: ${entries}`);
            lists.ours.push(ms);
            lists.native.push(nativeListingMs(workspace));
          }
        }
        return shown;
      }),
    );
    listings[count] = { ours: median(lists.ours), native: median(lists.native) };
    if (!smoke) {
      report(`start_key_${label}`, startOurs, startBlank, 'ms');
      report(`idle_memory_${label}`, memory.ours, memory.blank, 'MB', 1);
      console.log(`  file list in the page ${listings[count].ours.toFixed(0)} ms, native listing ${listings[count].native.toFixed(0)} ms`);
    }

    // CPU while idle with the caret blinking, at the smaller size only.
    if (count !== sizes[0] || idleSeconds === 0) continue;
    const [cpuOurs, cpuBare] = await paired('textarea', (name) =>
      withProgram(programs[name], async (session, pid) => {
        const input = await RealInput.attach(session, dirs, { title: programs[name].title });
        await input.click(programs[name].caret);
        await waitFor('the caret in the text area', () => session.execute('return document.activeElement?.matches(arguments[0])', programs[name].caret));
        await sleep(settleMs);
        const before = cpuSeconds(pid);
        await sleep(idleSeconds * 1000);
        return cpuSeconds(pid) - before;
      }),
    );
    if (!smoke) report(`idle_cpu_${label}`, cpuOurs, cpuBare, 's', 2);
  }
  const [small, large] = sizes;
  const growth = (side) => listings[large][side] / listings[small][side];
  if (smoke) console.log('start-up bench on Workspaces: every program started, listed and idled');
  else if (large !== undefined) console.log(`file_list_growth: ${(growth('ours') / growth('native')).toFixed(2)} (ours ×${growth('ours').toFixed(1)}, baseline ×${growth('native').toFixed(1)})`);
  console.log(`load at the end ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
} finally {
  await driver.stop();
  await dirs.remove();
}
