// Workspace content search in the real program (WebKitGTK, under Xvfb, driven through
// WebKitWebDriver with the query typed by xdotool), against `rg -i -l -F` over the same folder
// for the same query. Prints
//   search_first_10k: ratio (ours X ms, baseline Y ms)     the first search after start-up
//   search_repeat_10k: ratio (...)                         the same query again
//   search_memory_10k: N MB                                what the first search added to the
//                                                          program's memory (all its processes)
// Ours is timed in the page, from the input event of the query's last typed letter until the
// matching note is in the results and laid out, less the 250 ms the sidebar waits after typing
// stops before it searches (a fixed delay of the design, not work).
//
// Usage: node bench/program/search.mjs [--smoke]   (on a display of its own, under `xvfb-run -a`)
import { spawnSync } from 'node:child_process';

import { launchOnWorkspace, programPid } from '../../tests/e2e/desktop/harness.mjs';
import { waitFor } from '../../tests/e2e/support/home.mjs';
import { line } from '../page/report.mjs';
import { memoryMb, onOwnDisplay } from './support.mjs';

onOwnDisplay();

const smoke = process.argv.includes('--smoke');
const count = smoke ? 300 : 10000;
const marker = 'quillfeather';
const markedPath = `Folder ${(count >> 1) % 200}/Note ${count >> 1}.md`;
const searchDelayMs = 250;

/** Notes of 1 to 5 KB of ordinary words in 200 folders; one of them holds `marker`. */
function noteTexts() {
  const words = ['plan', 'meeting', 'notes', 'draft', 'review', 'project', 'week', 'idea', 'task', 'follow', 'up', 'budget', 'team', 'call', 'summary', 'Friday', 'Monday', 'ship', 'design', 'check', 'Grüße', 'café'];
  let seed = 12345;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  const texts = {};
  for (let index = 0; index < count; index += 1) {
    const size = 1024 + (next() % 4096);
    let text = `# Note ${index}\n\n`;
    while (text.length < size) text += `${words[next() % words.length]}${next() % 9 === 0 ? '.\n' : ' '}`;
    const path = `Folder ${index % 200}/Note ${index}.md`;
    if (path === markedPath) text = `${text.slice(0, size >> 1)} QuillFeather ${text.slice(size >> 1)}`;
    texts[path] = text;
  }
  return texts;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[sorted.length >> 1];
}

// Marks, in the page, the query's last input and the moment the marked note is in the results.
const watch = `
  const box = document.querySelector('input[aria-label="Search Workspace"]');
  const mark = { input: 0, shown: 0 };
  box.addEventListener('input', () => (mark.input = performance.now()), true);
  const observer = new MutationObserver(() => {
    if (mark.shown || !document.querySelector('[aria-label="Workspace search results"] [title="' + arguments[0] + '"]')) return;
    observer.disconnect();
    // Laid out, as the typing figures end.
    void document.body.offsetHeight;
    mark.shown = performance.now();
  });
  observer.observe(document.body, { childList: true, subtree: true, attributes: true });
  window.__searchMark = mark;`;

const program = await launchOnWorkspace({ files: noteTexts(), ready: 'input[aria-label="Search Workspace"]' });
try {
  const { session, input, workspace, dirs } = program;
  const rg = () => {
    const start = process.hrtime.bigint();
    const found = spawnSync('rg', ['-i', '-l', '-F', marker, workspace], { encoding: 'utf8' });
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    if (found.status !== 0 || found.stdout.trim().split('\n').length !== 1) throw new Error(`rg found: ${found.stdout}${found.stderr}`);
    return ms;
  };
  const search = async () => {
    await session.execute(watch, markedPath);
    await input.click('input[aria-label="Search Workspace"]');
    await input.type(marker);
    const mark = await waitFor('the marked note among the results', () => session.execute('return window.__searchMark.shown ? window.__searchMark : null'), 120000);
    const typed = await session.execute('return document.querySelector(\'input[aria-label="Search Workspace"]\').value');
    if (typed !== marker) throw new Error(`the search box holds "${typed}"`);
    input.key('Escape');
    await waitFor('the tree again', () => session.execute('return document.querySelector(\'[role="tree"]\') !== null'));
    return mark.shown - mark.input - searchDelayMs;
  };

  // Start-up (the snapshot, the first listing) settles before the first search.
  const pid = programPid(dirs);
  const before = [];
  for (let k = 0; k < 3; k += 1) {
    await new Promise((resolve) => setTimeout(resolve, 500));
    before.push(memoryMb(pid));
  }
  const rgFirst = rg();
  const first = await search();
  const grown = memoryMb(pid) - median(before);
  const repeats = [];
  const rgRuns = [rgFirst];
  for (let k = 0; k < (smoke ? 1 : 5); k += 1) {
    repeats.push(await search());
    rgRuns.push(rg());
  }
  const rgMs = median(rgRuns);
  line('search_first_10k', first, rgMs);
  line('search_repeat_10k', median(repeats), rgMs);
  console.log(`search_memory_10k: ${grown.toFixed(1)} MB (all the program's processes, before ${median(before).toFixed(0)} MB)`);
} finally {
  await program.stop();
}
