// Big drawings in the real program (WebKitGTK, under Xvfb, driven through WebKitWebDriver, the
// tree item clicked and the stroke drawn with xdotool). Prints
//   ink_open_5000: ratio (ours X ms, baseline Y ms)    a note whose drawing has 5,000 strokes
//   ink_open_40000: ratio (...)                        40,000 strokes, just under the size limit
// Ours is timed in the page, from the click on the note in the tree until its text is in the
// text area, the strokes in view are painted, a frame has been painted and a task after it has
// run (a key can be typed); the baseline is opening the same short note without a drawing.
// Each round opens both, one after the other; the ratio is the median of the rounds' own ratios.
//
// Usage: node bench/program/ink.mjs [--smoke] [--only NAME…]   (runs itself under `xvfb-run -a`)
import { launchOnWorkspace } from '../../tests/e2e/desktop/harness.mjs';
import { waitFor } from '../../tests/e2e/support/home.mjs';
import { onOwnDisplay, textShown, timeOpening } from './support.mjs';

onOwnDisplay();

const smoke = process.argv.includes('--smoke');
const onlyAt = process.argv.indexOf('--only');
const only = onlyAt >= 0 ? process.argv.slice(onlyAt + 1) : null;
const rounds = smoke ? 1 : 5;

/**
 * A drawing of `count` pen strokes of `points` points each, spread over a page of `height` ink
 * units at the note's unit (28, text size 15), so that a screen holds a few hundred of them.
 */
export function drawingText(count, points, height) {
  let seed = 7;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const strokes = [];
  for (let i = 0; i < count; i += 1) {
    const x = next() * 650;
    const y = next() * height;
    const values = [];
    for (let j = 0; j < points; j += 1) values.push((x + j * 1.5).toFixed(1), (y + Math.sin(j / 4) * 12).toFixed(1), (0.3 + next() / 2).toFixed(2));
    strokes.push(`{"id":"s${i.toString(36)}","tool":"pen","color":"auto","size":3,"points":[${values.join(',')}]}`);
  }
  return `{"format":"harrowmere-ink","version":1,"unit":28,"strokes":[${strokes.join(',')}]}`;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

/** "name: ratio (ours X ms, baseline Y ms)" with the median of the paired ratios. */
function pairedLine(name, ours, baseline) {
  const ratios = ours.map((value, i) => value / baseline[i]);
  const spread = ratios.map((ratio) => ratio.toFixed(2)).join(', ');
  console.log(
    `${name}: ${median(ratios).toFixed(2)} (ours ${median(ours).toFixed(2)} ms, baseline ${median(baseline).toFixed(2)} ms; rounds ${spread})`,
  );
}

const sketch = 'A note with a drawing\n';
const drawings = {
  ink_open_5000: { path: 'Drawn 5000.md', ink: drawingText(smoke ? 500 : 5000, 40, 40000) },
  // 7 points a stroke keep 40,000 strokes under the 8 MB a drawing may have.
  ink_open_40000: { path: 'Drawn 40000.md', ink: drawingText(smoke ? 4000 : 40000, 7, 40000) },
};
const files = { 'Plain.md': sketch };
for (const { path, ink } of Object.values(drawings)) {
  if (ink.length > 8 * 1024 * 1024) throw new Error(`the drawing of ${path} is over the size limit`);
  files[path] = sketch;
  files[`.harrowmere/ink/${path}.ink.json`] = ink;
}

const drawingShown = `${textShown} && document.querySelector('svg[data-ink="saved"] path') !== null`;

const program = await launchOnWorkspace({ files, ready: '[role="treeitem"][title="Plain.md"]' });
try {
  const { session, input } = program;
  const open = async (path, done) => {
    await session.execute(timeOpening(done), path, sketch.length);
    await input.click(`[role="treeitem"][title="${path}"]`);
    const mark = await waitFor(`${path} open`, () => session.execute('return window.__openMark.end ? window.__openMark : null'), 600000);
    return mark.end - mark.start;
  };
  const close = async (path) => {
    const title = path.replace(/\.md$/, '');
    await session.execute(`document.querySelector('button[aria-label="Close ' + arguments[0] + '"]').click()`, title);
    await waitFor(`${path} closed`, () => session.execute(`return document.querySelector('button[aria-label="Close ' + arguments[0] + '"]') === null`, title), 600000);
  };

  for (const [name, { path }] of Object.entries(drawings)) {
    if (only && !only.includes(name)) continue;
    const drawn = [];
    const plain = [];
    for (let round = 0; round < rounds; round += 1) {
      drawn.push(await open(path, drawingShown));
      await close(path);
      plain.push(await open('Plain.md', textShown));
      await close('Plain.md');
    }
    pairedLine(name, drawn, plain);
  }
} finally {
  await program.stop();
}
