// The Notes view in Chromium with the real driver behind it: real typing reaches the disk,
// outside edits reload or ask, a drawing reaches its ink file, a draft becomes a note.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { artifacts, waitFor } from '../support/home.mjs';
import { launchPageWithDriver } from '../support/page-with-driver.mjs';

function todayPath() {
  const now = new Date();
  const pad = (n) => String(n).padStart(2, '0');
  const date = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
  return `Daily/${date.slice(0, 4)}/${date.slice(5, 7)}/${date}.md`;
}

describe('notes, typed for real', () => {
  let app;
  let page;
  const file = (relative) => join(app.workspace, relative);
  const read = (relative) => (existsSync(file(relative)) ? readFileSync(file(relative), 'utf8') : null);

  before(async () => {
    const long = Array.from({ length: 300 }, (_, i) => `line ${i + 1}`).join('\n');
    app = await launchPageWithDriver({ workspace: { 'Plan.md': 'first plan\n', 'Long.md': long } });
    page = app.page;
  });

  after(() => app?.close());

  const editor = () => page.locator('textarea.note-input');

  it("types into today's Daily note, which reaches the disk within a second of the pause", async () => {
    await page.getByRole('tab', { name: 'Today' }).waitFor();
    await editor().click();
    await page.keyboard.type('Grüße 日本語 ✓');
    await waitFor('the Daily note on disk', () => read(todayPath()) === 'Grüße 日本語 ✓', 3000);
    await page.getByText('Saved', { exact: true }).waitFor();
  });

  it('reloads a clean tab on an outside edit and asks on a dirty one', async () => {
    await page.getByRole('treeitem', { name: 'Plan.md' }).click();
    await page.getByRole('tab', { name: 'Plan' }).waitFor();
    writeFileSync(file('Plan.md'), 'changed outside\n');
    await waitFor('the outside text in the tab', async () => (await editor().inputValue()) === 'changed outside\n');

    await editor().click();
    await page.keyboard.press('End');
    await page.keyboard.type('mine');
    // Before the autosave: the edit is still only in the tab.
    writeFileSync(file('Plan.md'), 'outside again\n');
    const dialog = page.getByRole('dialog', { name: 'This file changed outside Harrowmere.' });
    await dialog.waitFor();
    assert.equal(await editor().inputValue(), 'changed outside\nmine');
    await page.screenshot({ path: join(artifacts, 'notes-conflict.png') });
    await dialog.getByRole('button', { name: 'Keep current version' }).click();
    await waitFor('the kept text on disk', () => read('Plan.md') === 'changed outside\nmine', 3000);
  });

  it('saves a mouse drawing to its ink file', async () => {
    await page.getByRole('button', { name: 'Ink' }).click();
    await page.getByRole('button', { name: /Finger \/ mouse/ }).click();
    const box = await page.locator('.note-drawing').boundingBox();
    await page.mouse.move(box.x + 60, box.y + 60);
    await page.mouse.down();
    for (let i = 1; i <= 8; i += 1) await page.mouse.move(box.x + 60 + i * 12, box.y + 60 + i * 5);
    await page.mouse.up();
    const ink = join(app.workspace, '.harrowmere', 'ink', 'Plan.md.ink.json');
    await waitFor('the ink file', () => existsSync(ink), 3000);
    const document = JSON.parse(readFileSync(ink, 'utf8'));
    assert.equal(document.format, 'harrowmere-ink');
    assert.equal(document.strokes.length, 1);
    await page.getByRole('button', { name: /Finger \/ mouse/ }).click();
    await page.getByRole('button', { name: 'Ink' }).click();
  });

  it('a new draft named with F2 is written to Notes/<name>.md', async () => {
    await page.getByRole('button', { name: 'New blank note tab' }).click();
    await page.getByRole('tab', { name: 'Untitled' }).waitFor();
    await editor().click();
    await page.keyboard.type('Ideen für später');
    await page.keyboard.press('F2');
    const field = page.getByLabel('Note filename');
    await field.waitFor();
    // The field takes the focus a frame after it shows; keys sent before then land in the text.
    await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Note filename');
    await page.keyboard.type('Ideen');
    await page.keyboard.press('Enter');
    await page.getByText('Note renamed.').waitFor();
    await waitFor('the new note', () => read('Notes/Ideen.md') === 'Ideen für später', 3000);
    await page.getByRole('tab', { name: 'Ideen' }).waitFor();
    await page.screenshot({ path: join(artifacts, 'notes-view.png') });
    assert.deepEqual(app.errors, []);
  });

  // The page's height comes from a hidden copy of the text laid out apart from the page, so it
  // must reach the page before anything reads it: the text area never scrolls on its own, and a
  // tab's scroll comes back in full.
  it("keeps the page as tall as the text, and brings back a long tab's scroll", async () => {
    const geometry = () =>
      editor().evaluate((textarea) => ({
        page: textarea.parentElement.getBoundingClientRect().height,
        ownScroll: textarea.scrollTop,
        overflow: textarea.scrollHeight - textarea.clientHeight,
        scroll: textarea.parentElement.parentElement.scrollTop,
        line: parseFloat(getComputedStyle(textarea).lineHeight),
      }));
    await page.getByRole('treeitem', { name: 'Long.md' }).click();
    await page.getByRole('tab', { name: 'Long' }).waitFor();
    const opened = await geometry();
    // 300 lines, one more for the end and the page's margins of one line above and 12 below.
    assert.ok(Math.abs(opened.page - 313 * opened.line) < 2, `page ${opened.page}, line ${opened.line}`);

    await editor().evaluate((textarea) => (textarea.parentElement.parentElement.scrollTop = 2000));
    await page.getByRole('tab', { name: 'Plan' }).click();
    await page.getByRole('tab', { name: 'Long' }).click();
    await waitFor('the scroll back', async () => (await geometry()).scroll === 2000, 2000);

    await editor().click();
    await page.keyboard.press('Control+End');
    for (let i = 0; i < 20; i += 1) await page.keyboard.press('Enter');
    await page.keyboard.type('grown');
    // The height is taken once a frame; the text area's content reaches six lines below the page.
    const grown = await waitFor('the grown page', async () => {
      const now = await geometry();
      return Math.abs(now.page - 333 * now.line) < 2 && now;
    });
    assert.equal(grown.ownScroll, 0);
    assert.ok(Math.abs(grown.overflow - 6 * grown.line) < 2, `overflow ${grown.overflow}`);
    for (let i = 0; i < 25; i += 1) await page.keyboard.press('Backspace');
    await waitFor('the page shrunk back', async () => Math.abs((await geometry()).page - 313 * grown.line) < 2);
    await waitFor('the long note on disk', () => read('Long.md')?.endsWith('line 300'), 3000);
  });
});

describe('text dragged into a note', () => {
  it('is cleaned of a leading byte-order mark as pasted text is, and saves', async () => {
    const app = await launchPageWithDriver({ workspace: { 'Plan.md': 'first plan\n' } });
    try {
      const { page } = app;
      await page.getByRole('treeitem', { name: 'Plan.md' }).click();
      const editor = page.locator('textarea.note-input');
      await page.waitForFunction(() => document.querySelector('textarea.note-input')?.value === 'first plan\n');
      // A field of another program stands in for the drag's source: its selected text begins with the mark.
      await page.evaluate(() => {
        const source = document.createElement('input');
        source.id = 'drag-source';
        source.value = '\uFEFFdropped words';
        source.style.cssText = 'position:fixed;left:400px;top:300px;width:300px;z-index:100';
        document.body.append(source);
        source.select();
      });
      const from = await page.locator('#drag-source').boundingBox();
      const to = await editor.boundingBox();
      await page.mouse.move(from.x + 40, from.y + from.height / 2);
      await page.mouse.down();
      await page.mouse.move(from.x + 60, from.y + from.height / 2, { steps: 5 });
      await page.mouse.move(to.x + 200, to.y + 60, { steps: 10 });
      await page.mouse.up();
      await waitFor('the dropped text', async () => (await editor.inputValue()).includes('dropped words'));
      assert.equal(await editor.inputValue(), 'first plan\ndropped words');
      await waitFor('the note on disk', () => readFileSync(join(app.workspace, 'Plan.md'), 'utf8') === 'first plan\ndropped words', 5000);
    } finally {
      await app.close();
    }
  });
});
