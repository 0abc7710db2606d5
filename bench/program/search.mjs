// Workspace search in the real program (WebKitGTK, under Xvfb, driven through WebKitWebDriver,
// keys typed by xdotool), each figure paired with its baseline in the same run. Prints
//   search_10k: ratio (ours X ms, baseline Y ms)      a warm search over 10,000 notes (100 results)
//   search_100k: ratio (...)                          the same over 100,000 notes (1,000 results)
//   search_memory_100k: N MB                          what a first search adds to the program's
//                                                     memory (the PSS of all its processes that
//                                                     no file backs: heaps and shared memory),
//                                                     12 s after it (and, beside it, after 2 s)
//   search_typing_100k: ratio (...)                   a key typed into the search field until it
//                                                     shows there, 100,000 notes
//   search_typing_first_100k: ratio (...)             the same for the first key, which turns the
//                                                     tree into results
// Search: timed in the page, from the input event of the query's last typed letter until every
// result is in the list and a frame has been painted, less the 250 ms the sidebar waits after
// typing stops (a fixed delay of the design, not work); the baseline is `rg -i -l -F` over the
// same folder for the same query, run right after it. Typing: from each key's event until a
// frame that shows it has been painted; the baseline is a bare field of the same look and place,
// outside the page's script, given the same keys in the same window. Each figure is the median
// of the pairs' own ratios (five pairs; one in a smoke run).
//
// Usage: node bench/program/search.mjs [--smoke]   (on a display of its own, under `xvfb-run -a`)
import { spawnSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';

import { launchOnWorkspace, programPid } from '../../tests/e2e/desktop/harness.mjs';
import { waitFor } from '../../tests/e2e/support/home.mjs';
import { line } from '../page/report.mjs';
import { onOwnDisplay, processTree, pssMb } from './support.mjs';

onOwnDisplay();

const smoke = process.argv.includes('--smoke');
const pairs = smoke ? 1 : 5;
const marker = 'quillfeather';
// Typed into the field: its first letter matches every note's path (".md"), the rest none.
const typedWord = smoke ? 'mee' : 'meeting';
const searchDelayMs = 250;
const settleMs = 10000;
const field = 'input[aria-label="Search Workspace"]';

/**
 * `count` notes of 1 to 5 KB of ordinary words in 200 folders, as bytes; one note in a hundred
 * holds the marker in mixed case.
 */
function noteFiles(count) {
  const words = ['plan', 'meeting', 'notes', 'draft', 'review', 'project', 'week', 'idea', 'task', 'follow', 'up', 'budget', 'team', 'call', 'summary', 'Friday', 'Monday', 'ship', 'design', 'check', 'Grüße', 'café'];
  let seed = 12345;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  const files = {};
  const marked = [];
  for (let index = 0; index < count; index += 1) {
    const size = 1024 + (next() % 4096);
    let text = `# Note ${index}\n\n`;
    while (text.length < size) text += `${words[next() % words.length]}${next() % 9 === 0 ? '.\n' : ' '}`;
    const path = `Folder ${index % 200}/Note ${index}.md`;
    if (index % 100 === 37) {
      text = `${text.slice(0, size >> 1)} QuillFeather ${text.slice(size >> 1)}`;
      marked.push(path);
    }
    // Bytes, outside the script's heap: 100,000 notes are half a gigabyte as strings.
    files[path] = Buffer.from(text);
  }
  return { files, marked };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[sorted.length >> 1];
}

// Marks, in the page, the query's last input and the moment after the frame in which the results
// list first announces `arguments[0]` results.
const watchSearch = `
  const box = document.querySelector('${field}');
  const mark = { input: 0, shown: 0 };
  box.addEventListener('input', () => (mark.input = performance.now()), true);
  const complete = () => document.querySelector('[aria-label="Workspace search results"] [aria-setsize="' + arguments[0] + '"]');
  const observer = new MutationObserver(() => {
    if (!complete()) return;
    observer.disconnect();
    requestAnimationFrame(() => setTimeout(() => (mark.shown = performance.now())));
  });
  observer.observe(document.body, { childList: true, subtree: true, attributes: true });
  window.__searchMark = mark;`;

// Marks, for each key pressed in the field that `arguments[0]` selects (or the bare field), the
// key's event time and the moment after the frame that shows its text. A key's event time is
// when the window received it, so a key that waited for the page to finish the last one
// counts its wait.
const watchKeys = `
  const box = arguments[0] ? document.querySelector(arguments[0]) : window.__bareField;
  const marks = [];
  box.addEventListener('keydown', (event) => marks.push({ key: event.timeStamp, handled: performance.now(), shown: 0 }), true);
  box.addEventListener('input', () => {
    const mark = marks[marks.length - 1];
    const length = box.value.length;
    requestAnimationFrame(() => setTimeout(() => {
      mark.shown = performance.now();
      mark.length = length;
    }));
  }, true);
  window.__keyMarks = marks;`;

// A field of the search field's look over its place, that only the engine handles; it takes the
// focus, and is removed after its keys.
const addBareField = `
  const ours = document.querySelector('${field}');
  const place = ours.getBoundingClientRect();
  const bare = document.createElement('input');
  bare.type = 'search';
  bare.className = ours.className;
  bare.style.cssText = 'position:fixed;z-index:50;background:white;left:' + place.left + 'px;top:' + place.top + 'px;width:' + place.width + 'px;height:' + place.height + 'px';
  document.body.append(bare);
  bare.focus();
  window.__bareField = bare;`;

async function measureSize(count, figures) {
  const { files, marked } = noteFiles(count);
  const program = await launchOnWorkspace({ files, ready: '[role="tree"]' });
  try {
    const { session, input, workspace, dirs } = program;
    const pid = programPid(dirs);
    const rg = () => {
      const start = process.hrtime.bigint();
      const found = spawnSync('rg', ['-i', '-l', '-F', marker, workspace], { encoding: 'utf8', maxBuffer: 1 << 26 });
      const ms = Number(process.hrtime.bigint() - start) / 1e6;
      if (found.status !== 0 || found.stdout.trim().split('\n').length !== marked.length) throw new Error(`rg found: ${found.stdout.slice(0, 500)}${found.stderr}`);
      return ms;
    };
    const emptyField = async () => {
      input.key('Escape');
      await waitFor('the tree again', () => session.execute('return document.querySelector(\'[role="tree"]\') !== null'), 120000);
    };
    const search = async () => {
      await session.execute(watchSearch, marked.length);
      await input.click(field);
      await input.type(marker);
      const mark = await waitFor('every result', () => session.execute('return window.__searchMark.shown ? window.__searchMark : null'), 300000);
      const typed = await session.execute(`return document.querySelector('${field}').value`);
      if (typed !== marker) throw new Error(`the search field holds "${typed}"`);
      await emptyField();
      return mark.shown - mark.input - searchDelayMs;
    };
    // Each key of `typedWord` into the field, one key at a time as a typist's pace sends them:
    // the next key goes once the last one shows, so that no key waits for another's work.
    const typeKeys = async (selector) => {
      await session.execute(watchKeys, selector);
      for (let k = 0; k < typedWord.length; k += 1) {
        input.key(typedWord[k]);
        await waitFor('the key in the field', () => session.execute('const m = window.__keyMarks; return m.length > arguments[0] && m[arguments[0]].shown > 0', k), 120000);
      }
      const marks = await session.execute('return window.__keyMarks');
      if (marks.length !== typedWord.length || marks.some((mark, k) => mark.length !== k + 1)) throw new Error(`keys seen: ${JSON.stringify(marks)}`);
      // Both times are in whole milliseconds in this engine, so the event's can read after the
      // handler's start.
      return marks.map((mark) => mark.shown - Math.min(mark.key > 0 ? mark.key : Infinity, mark.handled));
    };

    // Start-up (the snapshot, the first listing) settles before anything is measured.
    await sleep(2000);
    const samples = async () => {
      const taken = [];
      for (let k = 0; k < 3; k += 1) {
        taken.push(pssMb(processTree(pid)));
        await sleep(500);
      }
      return taken.sort((a, b) => a.own - b.own)[1];
    };
    const before = await samples();
    await search();
    await sleep(1000);
    const soon = await samples();
    // What the search left: the script engine collects the garbage of a search some seconds
    // after it, on a timer of its own.
    if (!smoke && figures.memory) await sleep(settleMs);
    const after = smoke || !figures.memory ? soon : await samples();
    if (figures.memory) {
      const parts = Object.keys(after.byName)
        .map((name) => `${name} ${((after.byName[name] ?? 0) - (before.byName[name] ?? 0)).toFixed(1)}`)
        .join(', ');
      console.log(
        `${figures.memory}: ${(after.own - before.own).toFixed(1)} MB (the program's processes' own PSS, ${before.own.toFixed(0)} MB before; ${parts}; ` +
          `with the pages of shared libraries ${(after.total - before.total).toFixed(1)} MB; ` +
          `${(soon.own - before.own).toFixed(1)} MB 2 s after the search, garbage included)`,
      );
    }

    const searches = [];
    for (let k = 0; k < pairs; k += 1) searches.push({ ours: await search(), rg: rg() });
    report(figures.search, searches.map(({ ours, rg: baseline }) => ({ ours, baseline })));

    if (!figures.typing) return;
    const keys = [];
    for (let k = 0; k < pairs; k += 1) {
      await input.click(field);
      const ours = await typeKeys(field);
      await emptyField();
      await session.execute(addBareField);
      const bare = await typeKeys(null);
      keys.push({ ours, bare });
      await session.execute('window.__bareField.remove()');
    }
    const mean = (values) => values.reduce((sum, value) => sum + value, 0) / values.length;
    report(figures.typing, keys.map(({ ours, bare }) => ({ ours: mean(ours), baseline: mean(bare) })));
    report(figures.typingFirst, keys.map(({ ours, bare }) => ({ ours: ours[0], baseline: bare[0] })));
  } finally {
    await program.stop();
  }
}

/** The median of the pairs' ratios, with the median times of each side beside it. */
function report(name, measured) {
  const ratios = measured.map(({ ours, baseline }) => ours / baseline);
  const middle = median(ratios);
  const ours = median(measured.map((pair) => pair.ours));
  const baseline = median(measured.map((pair) => pair.baseline));
  console.log(`${name}: ${middle.toFixed(2)} (ours ${ours.toFixed(2)} ms, baseline ${baseline.toFixed(2)} ms, median of ${ratios.length} pairs: ${ratios.map((r) => r.toFixed(2)).join(' ')})`);
}

if (smoke) {
  await measureSize(300, { search: 'search_smoke', memory: 'search_memory_smoke', typing: 'search_typing_smoke', typingFirst: 'search_typing_first_smoke' });
} else {
  await measureSize(10000, { search: 'search_10k' });
  await measureSize(100000, { search: 'search_100k', memory: 'search_memory_100k', typing: 'search_typing_100k', typingFirst: 'search_typing_first_100k' });
}
