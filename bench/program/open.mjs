// Opening big notes and a big drawing in the real program (WebKitGTK, under Xvfb, driven through
// WebKitWebDriver, the tree item clicked with xdotool). Prints
//   open_note_1m: ratio (ours X ms, baseline Y ms)    a note of 1 MB in lines of 60 to 80 characters
//   open_note_20m: ratio (...)                        the same at 20 MB
//   open_line_2m: ratio (...)                         a note of one line of 2 MB
//   ink_open_100k: ratio (...)                        a note whose drawing has 100,000 strokes
//   ink_open_100k_memory: N MB                        what opening it added to the program's memory
// Ours is timed in the page, from the click on the note in the tree until its text is in the
// text area, a frame has been painted and a task after it has run (a key can be typed). The
// baseline of a note is a bare text area of the note's metrics and place given the same text in
// the same page, timed from setting its text to the same end. The baseline of the drawing is
// opening the same note without one; ours ends once its strokes are painted or the notice that
// it was not opened is shown.
//
// Usage: node bench/program/open.mjs [--smoke]   (on a display of its own, under `xvfb-run -a`)
import { launchOnWorkspace, programPid } from '../../tests/e2e/desktop/harness.mjs';
import { waitFor } from '../../tests/e2e/support/home.mjs';
import { line } from '../page/report.mjs';
import { memoryMb, onOwnDisplay, textShown, timeOpening } from './support.mjs';

onOwnDisplay();

const smoke = process.argv.includes('--smoke');
const scaleDown = smoke ? 32 : 1;
const rounds = smoke ? 1 : 5;
const words = ['plan', 'meeting', 'notes', 'draft', 'review', 'project', 'week', 'idea', 'task', 'follow', 'up', 'Grüße', 'café'];

/** `size` characters of words in lines of 60 to 80 characters, or in one line. */
function noteText(size, oneLine) {
  let seed = 12345;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  const lines = [];
  let length = 0;
  while (length < size) {
    let text = '';
    const width = 60 + (next() % 21);
    while (text.length < width) text += `${words[next() % words.length]} `;
    lines.push(text.trimEnd());
    length += text.length;
  }
  return lines.join(oneLine ? ' ' : '\n').slice(0, size);
}

/** A drawing of `count` strokes of 40 points, spread over a tall page. */
function drawing(count) {
  let seed = 7;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const strokes = [];
  for (let i = 0; i < count; i += 1) {
    const x = next() * 650;
    const y = next() * 40000;
    const points = [];
    for (let j = 0; j < 40; j += 1) points.push((x + j * 1.5).toFixed(1), (y + Math.sin(j / 4) * 12).toFixed(1), (0.3 + next() / 2).toFixed(2));
    strokes.push(`{"id":"s${i.toString(36)}","tool":"pen","color":"auto","size":3,"points":[${points.join(',')}]}`);
  }
  return `{"format":"harrowmere-ink","version":1,"unit":28,"strokes":[${strokes.join(',')}]}`;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[sorted.length >> 1];
}

const notes = {
  open_note_1m: { path: 'Big 1m.md', text: noteText(1_000_000 / scaleDown, false) },
  open_note_20m: { path: 'Big 20m.md', text: noteText(20_000_000 / scaleDown, false) },
  open_line_2m: { path: 'Line 2m.md', text: noteText(2_000_000 / scaleDown, true) },
};
const sketch = 'A note with a drawing\n';
// In a smoke run still over the size a drawing may have.
const strokes = smoke ? 12_000 : 100_000;
const files = {
  'Plain.md': sketch,
  'Drawn.md': sketch,
  '.harrowmere/ink/Drawn.md.ink.json': drawing(strokes),
};
for (const { path, text } of Object.values(notes)) files[path] = text;

const drawingShown = `${textShown} && (document.querySelector('svg[data-ink="saved"] path') !== null ||
  [...document.querySelectorAll('[role="status"]')].some((notice) => notice.textContent.includes('drawing')))`;

// A bare text area of the note's metrics where the editor's is, given the open note's text.
const timeBare = `
  const area = document.querySelector('textarea.note-input');
  const text = area.value;
  const place = area.closest('.overflow-y-auto, .overflow-y-hidden').getBoundingClientRect();
  const mark = { start: 0, end: 0 };
  window.__openMark = mark;
  setTimeout(() => {
    const bare = document.createElement('textarea');
    bare.className = 'note-text';
    bare.style.cssText = 'position:fixed;z-index:50;resize:none;--note-font:' + getComputedStyle(area).fontSize +
      ';--note-line:' + getComputedStyle(area).lineHeight + ';left:' + place.left + 'px;top:' + place.top +
      'px;width:' + place.width + 'px;height:' + place.height + 'px';
    mark.start = performance.now();
    bare.value = text;
    document.body.append(bare);
    requestAnimationFrame(() => setTimeout(() => {
      mark.end = performance.now();
      bare.remove();
    }));
  });`;

const program = await launchOnWorkspace({ files, ready: '[role="treeitem"][title="Plain.md"]' });
try {
  const { session, input, dirs } = program;
  const ended = async (what) => {
    const mark = await waitFor(what, () => session.execute('return window.__openMark.end ? window.__openMark : null'), 600000);
    return mark.end - mark.start;
  };
  const open = async (path, length, done) => {
    await session.execute(timeOpening(done), path, length);
    await input.click(`[role="treeitem"][title="${path}"]`);
    return ended(`${path} open`);
  };
  const close = async (path) => {
    const title = path.replace(/\.md$/, '');
    await session.execute(`document.querySelector('button[aria-label="Close ' + arguments[0] + '"]').click()`, title);
    await waitFor(`${path} closed`, () => session.execute(`return document.querySelector('button[aria-label="Close ' + arguments[0] + '"]') === null`, title), 600000);
  };

  for (const [name, { path, text }] of Object.entries(notes)) {
    const ours = [];
    const bare = [];
    for (let round = 0; round < rounds; round += 1) {
      ours.push(await open(path, text.length, textShown));
      await session.execute(timeBare);
      bare.push(await ended(`the bare text area with ${path}`));
      await close(path);
    }
    line(name, median(ours), median(bare));
  }

  const pid = programPid(dirs);
  const drawn = [];
  const plain = [];
  let grown = 0;
  for (let round = 0; round < rounds; round += 1) {
    const before = memoryMb(pid);
    let peak = before;
    const sampling = setInterval(() => (peak = Math.max(peak, memoryMb(pid))), 100);
    drawn.push(await open('Drawn.md', sketch.length, drawingShown));
    clearInterval(sampling);
    grown = Math.max(grown, peak - before);
    await close('Drawn.md');
    plain.push(await open('Plain.md', sketch.length, textShown));
    await close('Plain.md');
  }
  line('ink_open_100k', median(drawn), median(plain));
  console.log(`ink_open_100k_memory: ${grown.toFixed(1)} MB (all the program's processes, the largest rise of ${rounds} openings)`);
} finally {
  await program.stop();
}
