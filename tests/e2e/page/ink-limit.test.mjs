// A drawing just under the size limit a drawing may be saved at, in the real Notes view with the
// real driver behind the page: a mouse stroke that would take it past the limit is not added and
// the user is told; the file on disk is the one that was there, still readable, and the note
// opens again with every stroke of it.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { writeFiles } from '../support/home.mjs';
import { launchBrowser, launchPageWithDriver } from '../support/page-with-driver.mjs';

const limit = 8 * 1024 * 1024;

/** A well-formed drawing of real strokes, `room` bytes under the limit. */
function drawingUnderLimit(room) {
  // Numbers the page writes back byte for byte (no "7.0" that it would write as "7").
  const point = (i, j) => `${(i * 7) % 650}.${(j % 9) + 1},${Math.floor(i / 40) % 3000}.5,0.5`;
  const strokes = [];
  const head = '{"format":"harrowmere-ink","version":1,"unit":28,"strokes":[';
  let size = head.length + 2;
  for (let i = 0; size < limit - room - 2000; i += 1) {
    const stroke = `{"id":"s${i}","tool":"pen","color":"auto","size":3,"points":[${Array.from({ length: 40 }, (_, j) => point(i + j, j)).join(',')}]}`;
    strokes.push(stroke);
    size += stroke.length + 1;
  }
  // The last stroke carries a member of another build that fills it to the byte.
  const last = (pad) => `{"id":"last","tool":"pen","color":"#ef4444","size":5,"points":[40,40,0.5,80,60,0.5],"pad":"${pad}"}`;
  const without = `${head}${[...strokes, last('')].join(',')}]}`;
  const text = `${head}${[...strokes, last('x'.repeat(limit - room - without.length))].join(',')}]}`;
  assert.equal(Buffer.byteLength(text), limit - room);
  return { text, strokes: strokes.length + 1 };
}

describe('a drawing at the size limit', () => {
  let browser;
  let home;

  before(async () => {
    browser = await launchBrowser();
    home = mkdtempSync(join(tmpdir(), 'harrowmere-ink-limit-'));
  });

  after(async () => {
    await browser?.close();
    rmSync(home, { recursive: true, force: true });
  });

  it('refuses a stroke past the limit with a notice, keeps the file as it was, and reopens with the drawing', async () => {
    // Room for less than one mouse stroke.
    const drawing = drawingUnderLimit(120);
    const workspace = join(home, 'Workspace');
    writeFiles(workspace, { 'Near.md': 'Near\n', '.harrowmere/ink/Near.md.ink.json': drawing.text });
    const inkFile = join(workspace, '.harrowmere', 'ink', 'Near.md.ink.json');

    const first = await launchPageWithDriver({ browser, workspace });
    try {
      const { page } = first;
      await page.getByRole('treeitem', { name: 'Near.md' }).click();
      const saved = page.locator('svg[data-ink="saved"] path');
      await page.waitForFunction((count) => document.querySelectorAll('svg[data-ink="saved"] path').length === count, drawing.strokes, {
        timeout: 60000,
      });

      await page.getByRole('button', { name: 'Ink', exact: true }).click();
      await page.getByTitle('Draw with finger or mouse too. Apple Pencil always draws.').click();
      const box = await page.locator('textarea.note-input').evaluate((area) => area.parentElement.getBoundingClientRect().toJSON());
      await page.mouse.move(box.left + 120, box.top + 200);
      await page.mouse.down();
      for (let x = 130; x <= 320; x += 10) await page.mouse.move(box.left + x, box.top + 200 + (x % 20));
      await page.mouse.up();

      const notice = page.getByRole('status').filter({ hasText: 'This stroke was not added' });
      await notice.waitFor({ timeout: 30000 });
      assert.match(
        await notice.textContent(),
        /^This stroke was not added: the drawing would be 8\.0\d* MB, larger than the 8 MB a drawing may be\. Earlier strokes are kept\.$/,
      );
      assert.doesNotMatch(await notice.textContent(), /would be 8\.0 MB/);
      assert.equal(await saved.count(), drawing.strokes);
    } finally {
      // The close handler saves whatever the page holds unsaved before the page goes.
      await first.close();
    }
    assert.ok(readFileSync(inkFile, 'utf8') === drawing.text, 'the drawing file changed');

    const second = await launchPageWithDriver({ browser, workspace });
    try {
      const { page, driver } = second;
      assert.equal(await driver.send('read_note_ink', { relativePath: 'Near.md' }), drawing.text);
      await page.getByRole('treeitem', { name: 'Near.md' }).click();
      await page.waitForFunction((count) => document.querySelectorAll('svg[data-ink="saved"] path').length === count, drawing.strokes, {
        timeout: 60000,
      });
      const status = await page.getByRole('status').count();
      if (status > 0) assert.doesNotMatch(await page.getByRole('status').first().textContent(), /drawing/);
    } finally {
      await second.close();
    }
  });
});
