// The drawing layer under real input in Debian's Chromium: the note editor alone on a small
// page (fixture in ink/), mouse and touch from the browser's own input pipeline, and a pen
// through the DevTools protocol (the only way to send pointer type "pen").
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { chromiumLaunchOptions, serveFixturePage } from '../../../scripts/fixture-page.mjs';
import { scaled } from '../support/home.mjs';

let fixture;
let browser;
let context;

before(async () => {
  fixture = await serveFixturePage(join(dirname(fileURLToPath(import.meta.url)), 'ink', 'main.tsx'));
  browser = await chromium.launch(chromiumLaunchOptions);
  context = await browser.newContext({ viewport: { width: 900, height: 700 }, hasTouch: true });
  context.setDefaultTimeout(scaled(30000));
});

after(async () => {
  await browser?.close();
  await fixture?.close();
});

const pen = { tool: 'pen', color: 'auto', size: 3 };
const eraser = { ...pen, tool: 'eraser' };
const unit28 = (strokes = []) => ({ format: 'harrowmere-ink', version: 1, unit: 28, strokes });
const saved = (id, points) => ({ id, tool: 'pen', color: 'auto', size: 3, points });

/** A fresh fixture page with the given editor props; page coordinates are relative to the note page. */
async function open(props = {}) {
  const page = await context.newPage();
  page.on('pageerror', (error) => assert.fail(error));
  await page.goto(fixture.url);
  await page.waitForFunction(() => window.inkFixture !== undefined);
  await page.evaluate((p) => window.inkFixture.set(p), props);
  const box = await page.evaluate(() => {
    const rect = document.querySelector('textarea').parentElement.getBoundingClientRect();
    return { left: rect.left, top: rect.top };
  });
  const at = (x, y) => ({ x: box.left + x, y: box.top + y });
  const cdp = await context.newCDPSession(page);
  return {
    page,
    at,
    set: (p) => page.evaluate((q) => window.inkFixture.set(q), p),
    changes: () => page.evaluate(() => window.inkFixture.changes),
    savedPaths: () => page.evaluate(() => document.querySelectorAll('svg[data-ink="saved"] path').length),
    livePath: () => page.evaluate(() => document.querySelector('svg[data-ink="live"] path').getAttribute('d')),
    textFocused: () => page.evaluate(() => document.activeElement === document.querySelector('textarea')),
    async mouse(points, { button = 'left', beforeUp } = {}) {
      const [first, ...rest] = points.map(([x, y]) => at(x, y));
      await page.mouse.move(first.x, first.y);
      await page.mouse.down({ button });
      for (const p of rest) await page.mouse.move(p.x, p.y);
      await beforeUp?.();
      await page.mouse.up({ button });
    },
    async pen(points) {
      const send = (type, { x, y }, buttons) =>
        cdp.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', buttons, clickCount: 1, pointerType: 'pen', force: 0.6 });
      const [first, ...rest] = points.map(([x, y]) => at(x, y));
      await send('mousePressed', first, 1);
      for (const p of rest) await send('mouseMoved', p, 1);
      await send('mouseReleased', rest.at(-1) ?? first, 0);
    },
    touch: (type, touches) =>
      cdp.send('Input.dispatchTouchEvent', {
        type,
        touchPoints: touches.map(([id, x, y]) => ({ id, ...at(x, y), radiusX: 2, radiusY: 2, force: 1 })),
      }),
    close: () => page.close(),
  };
}

/** The [x, y] pairs of a flat point list. */
function pairs(points) {
  const result = [];
  for (let i = 0; i < points.length; i += 3) result.push([points[i], points[i + 1]]);
  return result;
}

describe('drawing on the note page', () => {
  test('a pen draws with the finger-and-mouse switch off, and never reaches the text', async () => {
    const f = await open({ brush: { tool: 'highlighter', color: '#ef4444', size: 5 } });
    try {
      await f.pen([[100, 100], [140, 110], [180, 130]]);
      const [strokes] = await f.changes();
      assert.equal(strokes.length, 1);
      const [stroke] = strokes;
      assert.deepEqual(Object.keys(stroke), ['id', 'tool', 'color', 'size', 'points']);
      assert.match(stroke.id, /^[0-9a-z]+-[0-9a-z]{1,6}$/);
      assert.deepEqual([stroke.tool, stroke.color, stroke.size], ['highlighter', '#ef4444', 5]);
      assert.deepEqual(pairs(stroke.points)[0], [100, 100]);
      assert.equal(stroke.points[2], 0.6);
      assert.equal(await f.textFocused(), false);
      assert.equal(await f.savedPaths(), 1);
      assert.equal(await f.livePath(), null);

      // The same mouse drag with the switch off is an ordinary text gesture.
      await f.mouse([[60, 40], [200, 40]]);
      assert.equal((await f.changes()).length, 1);
      assert.equal(await f.textFocused(), true);

      // A pen erases when the brush is the eraser.
      await f.set({ brush: eraser });
      await f.pen([[140, 90], [140, 130]]);
      assert.deepEqual((await f.changes())[1], []);
    } finally {
      await f.close();
    }
  });

  test('with the switch on, only the main mouse button draws, as a simulated stroke; a tap is a dot', async () => {
    const f = await open({ drawAnyPointer: true });
    try {
      assert.equal(await f.page.evaluate(() => document.querySelector('.note-drawing') !== null), true);
      await f.mouse([[100, 100], [200, 120]], { button: 'right' });
      assert.equal((await f.changes()).length, 0);

      await f.mouse([[100, 100], [150, 120], [200, 140]]);
      const [[stroke]] = await f.changes();
      assert.equal(stroke.simulated, true);
      assert.deepEqual(Object.keys(stroke), ['id', 'tool', 'color', 'size', 'simulated', 'points']);
      assert.equal(await f.textFocused(), false);

      await f.mouse([[300, 300]]);
      const taps = await f.changes();
      assert.equal(taps.length, 2);
      assert.deepEqual(taps[1][1].points, [300, 300, 0.5]);
      assert.equal(await f.savedPaths(), 2);
      assert.match(await f.page.evaluate(() => document.querySelectorAll('svg[data-ink="saved"] path')[1].getAttribute('d')), /^M.+Z$/);
    } finally {
      await f.close();
    }
  });

  test('a second finger is ignored while one draws, and a cancelled touch keeps its stroke', async () => {
    const f = await open({ drawAnyPointer: true });
    try {
      await f.touch('touchStart', [[1, 100, 100]]);
      await f.touch('touchMove', [[1, 150, 100]]);
      await f.touch('touchStart', [[1, 150, 100], [2, 400, 400]]);
      await f.touch('touchMove', [[1, 200, 100], [2, 450, 450]]);
      // A point left out of the list is lifted.
      await f.touch('touchMove', [[1, 200, 100]]);
      await f.touch('touchMove', [[1, 250, 100]]);
      await f.touch('touchEnd', []);
      const changes = await f.changes();
      assert.equal(changes.length, 1);
      const points = pairs(changes[0][0].points);
      assert.deepEqual(points.at(-1), [250, 100]);
      assert.ok(points.every(([x, y]) => y === 100 && x <= 250), JSON.stringify(points));

      await f.touch('touchStart', [[3, 100, 300]]);
      await f.touch('touchMove', [[3, 160, 300]]);
      await f.touch('touchCancel', []);
      const afterCancel = await f.changes();
      assert.equal(afterCancel.length, 2);
      assert.deepEqual(pairs(afterCancel[1][1].points).at(-1), [160, 300]);
    } finally {
      await f.close();
    }
  });

  test('the eraser hides what it touches at once and reports once, at pointer up', async () => {
    const a = saved('a', [100, 100, 0.5, 200, 100, 0.5]);
    const b = saved('b', [100, 300, 0.5, 200, 300, 0.5]);
    const f = await open({ drawAnyPointer: true, brush: eraser, ink: unit28([a, b]) });
    try {
      await f.mouse([[400, 400], [420, 420]]);
      assert.equal((await f.changes()).length, 0, 'an erase that touches nothing reports nothing');

      await f.mouse([[150, 60], [150, 95], [150, 60]], {
        beforeUp: async () => {
          assert.equal(await f.savedPaths(), 1);
          assert.equal((await f.changes()).length, 0);
        },
      });
      assert.deepEqual(await f.changes(), [[b]]);
      assert.equal(await f.savedPaths(), 1);
    } finally {
      await f.close();
    }
  });

  test('a stroke is dropped when the brush turns into the eraser before the pointer lifts', async () => {
    const f = await open({ drawAnyPointer: true });
    try {
      await f.mouse([[100, 100], [200, 150]], {
        beforeUp: async () => {
          assert.match((await f.livePath()) ?? '', /^M/);
          await f.set({ brush: eraser });
        },
      });
      assert.equal((await f.changes()).length, 0);
      assert.equal(await f.livePath(), null);
    } finally {
      await f.close();
    }
  });

  test('at another text size strokes and the eraser reach scale with the line height', async () => {
    // Text size 20 has lines of 38 px; the drawing was made at 28 px lines.
    const scale = 38 / 28;
    const a = saved('a', [100, 100, 0.5, 200, 100, 0.5]);
    const f = await open({ drawAnyPointer: true, fontSize: 20, ink: unit28([a]) });
    try {
      assert.match(await f.page.evaluate(() => document.querySelector('svg[data-ink="saved"] g').getAttribute('transform')), /^scale\(1\.357/);
      await f.mouse([[190, 380], [380, 380]]);
      const [[, drawn]] = await f.changes();
      assert.deepEqual(pairs(drawn.points)[0], [Math.round((190 / scale) * 10) / 10, Math.round((380 / scale) * 10) / 10]);

      // A pen stroke of size 3 is reached 13 ink units away: 17.6 px here, but only 13 px at 28 px lines.
      await f.set({ brush: eraser });
      await f.mouse([[150 * scale, 100 * scale + 19]]);
      assert.equal((await f.changes()).length, 1);
      await f.mouse([[150 * scale, 100 * scale + 16]]);
      assert.deepEqual((await f.changes())[1], [drawn]);
    } finally {
      await f.close();
    }
  });

  test('no pointer draws without a document or while drawing is disabled', async () => {
    const f = await open({ drawAnyPointer: true, ink: null });
    try {
      await f.mouse([[100, 100], [200, 100]]);
      await f.pen([[100, 200], [200, 200]]);
      await f.set({ ink: unit28(), inkEnabled: false });
      await f.mouse([[100, 100], [200, 100]]);
      await f.pen([[100, 200], [200, 200]]);
      assert.equal((await f.changes()).length, 0);
      assert.equal(await f.page.evaluate(() => document.querySelector('.note-drawing')), null);
    } finally {
      await f.close();
    }
  });
});
