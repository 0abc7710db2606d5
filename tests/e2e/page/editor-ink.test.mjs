// The note editor and its drawing inside the real Notes view, with the real driver behind the
// page: the grid on the text's baselines, every format from the toolbar, and a mouse stroke
// drawn, erased and drawn again that is still there, scaled, after the program starts again at
// another text size.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { artifacts, scaled, waitFor } from '../support/home.mjs';
import { gridAgainstBaseline, toolbarFormats } from '../support/note-page.mjs';
import { launchBrowser, launchPageWithDriver } from '../support/page-with-driver.mjs';

const notePage = (fontSize) => JSON.stringify({ background: 'lines', fontSize });

function inkFiles(workspace) {
  const folder = join(workspace, '.harrowmere', 'ink');
  if (!existsSync(folder)) return [];
  return readdirSync(folder, { recursive: true })
    .filter((name) => name.endsWith('.ink.json'))
    .map((name) => JSON.parse(readFileSync(join(folder, name), 'utf8')));
}

async function screenshot(page, name) {
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: join(artifacts, name) });
}

describe('note editor and ink in the Notes view', () => {
  let browser;
  let home;
  let workspace;

  before(async () => {
    browser = await launchBrowser();
    home = mkdtempSync(join(tmpdir(), 'harrowmere-editor-ink-'));
    workspace = join(home, 'Workspace');
    mkdirSync(workspace);
    writeFileSync(join(workspace, 'Plan.md'), '# Plan\n');
  });

  after(async () => {
    await browser?.close();
    rmSync(home, { recursive: true, force: true });
  });

  it('formats, draws, erases and draws again; the drawing comes back scaled at another text size', async () => {
    const first = await launchPageWithDriver({
      browser,
      workspace,
      localStorage: { 'harrowmere-note-page-v1': notePage(15), 'harrowmere-skin-v1': 'daylight' },
    });
    const { page } = first;
    const textarea = page.locator('textarea.note-input');
    try {
      await textarea.waitFor();
      await textarea.click();
      await page.keyboard.type('Grid line');

      const grid = await page.evaluate(gridAgainstBaseline);
      assert.ok(Math.abs((grid.baseline % grid.line) - grid.offset) <= 1, JSON.stringify(grid));

      const toolbar = page.getByRole('button', { name: 'Toolbar' });
      if ((await toolbar.getAttribute('aria-pressed')) !== 'true') await toolbar.click();
      for (const [label, inserted] of toolbarFormats) {
        await textarea.press('Control+End');
        await textarea.press('Enter');
        await page.getByRole('button', { name: label, exact: true }).click();
        await page.waitForFunction(() => document.activeElement?.matches('textarea.note-input'));
        const { value, selected } = await textarea.evaluate((area) => ({
          value: area.value,
          selected: area.value.slice(area.selectionStart, area.selectionEnd),
        }));
        assert.ok(value.endsWith(inserted), `${label}: ${JSON.stringify(value)}`);
        assert.ok(inserted.includes(selected) && selected.length > 0, `${label} selects ${JSON.stringify(selected)}`);
      }

      await page.getByRole('button', { name: 'Ink', exact: true }).click();
      await page.getByTitle('Draw with finger or mouse too. Apple Pencil always draws.').click();
      const box = await page.locator('textarea.note-input').evaluate((area) => {
        const rect = area.parentElement.getBoundingClientRect();
        return { left: rect.left, top: rect.top };
      });
      const stroke = async (y) => {
        await page.mouse.move(box.left + 120, box.top + y);
        await page.mouse.down();
        for (let x = 130; x <= 320; x += 10) await page.mouse.move(box.left + x, box.top + y + (x % 20));
        await page.mouse.up();
      };
      await stroke(400);
      const [drawn] = await waitFor('the drawing saved', () => inkFiles(workspace).length === 1 && inkFiles(workspace), 15000);
      assert.equal(drawn.strokes.length, 1);
      assert.equal(drawn.strokes[0].simulated, true);
      assert.equal(drawn.unit, 28);
      await screenshot(page, 'editor-ink-light.png');

      await page.getByRole('button', { name: 'Eraser (removes whole strokes)' }).click();
      await stroke(400);
      await waitFor('the drawing removed', () => inkFiles(workspace).length === 0, 15000);

      await page.getByRole('button', { name: 'Pen', exact: true }).click();
      await stroke(300);
      await waitFor('the drawing saved again', () => inkFiles(workspace)[0]?.strokes.length === 1, 15000);
    } finally {
      await first.close();
    }

    const second = await launchPageWithDriver({
      browser,
      workspace,
      localStorage: { 'harrowmere-note-page-v1': notePage(20), 'harrowmere-skin-v1': 'midnight' },
    });
    try {
      const { page: again } = second;
      await again.locator('svg[data-ink="saved"] path').first().waitFor({ timeout: scaled(15000) });
      const shown = await again.evaluate(() => ({
        paths: document.querySelectorAll('svg[data-ink="saved"] path').length,
        transform: document.querySelector('svg[data-ink="saved"] g').getAttribute('transform'),
        text: document.querySelector('textarea.note-input').value,
      }));
      assert.equal(shown.paths, 1);
      assert.match(shown.transform, /^scale\(1\.357/);
      assert.ok(shown.text.endsWith('> Quote'));
      await screenshot(again, 'editor-ink-dark.png');
    } finally {
      await second.close();
    }
  });

  it('leaves a drawing file over the size limit untouched, says so, and keeps drawing off for that note', async () => {
    // A well-formed drawing of 12,000 strokes, over 8 MB: it would open were it not for its size.
    const point = (i, j) => `${(i * 7) % 650}.${j % 10},${Math.floor(i / 3)}.5,0.5`;
    const strokes = Array.from({ length: 12000 }, (_, i) =>
      `{"id":"s${i}","tool":"pen","color":"auto","size":3,"points":[${Array.from({ length: 40 }, (_, j) => point(i + j, j)).join(',')}]}`,
    );
    const big = `{"format":"harrowmere-ink","version":1,"unit":28,"strokes":[${strokes.join(',')}]}`;
    assert.ok(big.length > 8 * 1024 * 1024);
    const app = await launchPageWithDriver({ browser, workspace: { 'Big.md': 'Big\n', '.harrowmere/ink/Big.md.ink.json': big } });
    const inkFile = join(app.workspace, '.harrowmere', 'ink', 'Big.md.ink.json');
    try {
      const { page } = app;
      await page.getByRole('treeitem', { name: 'Big.md' }).click();
      await page.getByRole('status').filter({ hasText: "This note's drawing file is" }).waitFor();
      assert.match(
        await page.getByRole('status').textContent(),
        /^This note's drawing file is 8\.\d MB, larger than the 8 MB a drawing may be\. It was left untouched and drawing is off for this note\.$/,
      );
      assert.equal(await page.locator('svg[data-ink="saved"] path').count(), 0);
      await screenshot(page, 'editor-ink-too-large.png');

      // The ink tools show drawing as off for this note and cannot be turned on; a stroke with the
      // mouse draws nothing; the text still takes keys and is saved.
      const ink = page.getByRole('button', { name: 'Ink', exact: true });
      assert.deepEqual([await ink.isDisabled(), await ink.getAttribute('aria-pressed')], [true, 'false']);
      const textarea = page.locator('textarea.note-input');
      const box = await textarea.evaluate((area) => area.parentElement.getBoundingClientRect().toJSON());
      await page.mouse.move(box.left + 120, box.top + 200);
      await page.mouse.down();
      for (let x = 130; x <= 320; x += 10) await page.mouse.move(box.left + x, box.top + 200 + (x % 20));
      await page.mouse.up();
      await textarea.click();
      await page.keyboard.press('Control+End');
      await page.keyboard.type('still text');
      await waitFor('the text on disk', () => readFileSync(join(app.workspace, 'Big.md'), 'utf8') === 'Big\nstill text', 5000);
      await page.getByRole('button', { name: 'Close Big' }).click();
      await page.getByRole('button', { name: 'Close Big' }).waitFor({ state: 'detached' });
      assert.equal(await page.locator('svg[data-ink="saved"] path').count(), 0);
      assert.ok(readFileSync(inkFile, 'utf8') === big, 'the drawing file changed');
    } finally {
      await app.close();
    }
  });
});
