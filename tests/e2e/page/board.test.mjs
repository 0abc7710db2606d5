// The Board in Chromium with the real driver behind it: tasks added by typing and moved by real
// mouse drags, with board.json read from disk after each step and after a reload.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { waitFor } from '../support/home.mjs';
import { launchPageWithDriver } from '../support/page-with-driver.mjs';

/** The stored columns, each as its task titles by number. */
function stored(app) {
  const file = JSON.parse(readFileSync(join(app.workspace, '.harrowmere', 'board.json'), 'utf8'));
  const columns = {};
  for (const task of [...file.tasks].sort((a, b) => a.sortOrder - b.sortOrder)) {
    (columns[task.column] ??= []).push(task.title);
  }
  return Object.fromEntries(Object.entries(columns).sort(([a], [b]) => a.localeCompare(b)));
}

/** The columns on screen, each as its card titles from top to bottom. */
async function shown(page) {
  const columns = await page.evaluate(() => {
    const columns = {};
    for (const area of document.querySelectorAll('[data-drop-area]')) {
      const titles = [...area.querySelectorAll('[data-task-id] button:not([aria-label]) > span:first-child')].map(
        (span) => span.textContent,
      );
      if (titles.length > 0) columns[area.getAttribute('data-drop-area')] = titles;
    }
    return columns;
  });
  return Object.fromEntries(Object.entries(columns).sort(([a], [b]) => a.localeCompare(b)));
}

/** Waits until board.json holds `columns`, then the screen. */
async function storedAndShown(app, what, columns) {
  const wanted = JSON.stringify(columns);
  await waitFor(`${what} stored`, () => JSON.stringify(stored(app)) === wanted);
  // The file is on disk a moment before the page has the reply that commits it to the screen.
  await waitFor(`${what} shown`, async () => JSON.stringify(await shown(app.page)) === wanted);
}

async function centre(locator) {
  const box = await locator.boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

function card(page, title) {
  return page.locator('[data-task-id]', { hasText: title });
}

/** Presses the card's handle and moves the card's middle onto the middle of `target`. */
async function drag(page, title, target) {
  const handle = card(page, title).getByRole('button', { name: 'Drag to reorder' });
  const grip = await centre(handle);
  const from = await centre(card(page, title));
  const to = await centre(target);
  await page.mouse.move(grip.x, grip.y);
  await page.mouse.down();
  const steps = 12;
  for (let i = 1; i <= steps; i += 1) {
    await page.mouse.move(grip.x + ((to.x - from.x) * i) / steps, grip.y + ((to.y - from.y) * i) / steps);
  }
  await page.mouse.up();
}

describe('the Board with real drags', () => {
  let app;

  before(async () => {
    app = await launchPageWithDriver({ workspace: {} });
  });

  after(() => app?.close());

  it('keeps the order of drags between and within columns in board.json and after a reload', async () => {
    const { page } = app;
    await page.getByRole('button', { name: 'Board' }).click();
    const todo = page.getByRole('region', { name: 'Todo' });
    for (const title of ['Alpha', 'Beta', 'Gamma']) {
      await todo.getByRole('button', { name: 'Add task', exact: true }).click();
      await page.keyboard.type(title);
      await page.keyboard.press('Enter');
      await card(page, title).waitFor();
    }
    await waitFor('three stored tasks', () => stored(app).col_todo?.length === 3);

    // Within a column: Gamma up onto Alpha takes Alpha's place.
    await drag(page, 'Gamma', card(page, 'Alpha'));
    await storedAndShown(app, 'the reorder', { col_todo: ['Gamma', 'Alpha', 'Beta'] });

    // Onto the empty part of another column: last there. The next drag aims at where the card
    // is shown, so it waits for it there, as the user's eye would.
    await drag(page, 'Beta', page.locator('[data-drop-area="col_doing"]'));
    await storedAndShown(app, 'the move to another column', { col_doing: ['Beta'], col_todo: ['Gamma', 'Alpha'] });
    // Onto a card of another column: right after it.
    await drag(page, 'Gamma', card(page, 'Beta'));
    const moved = { col_doing: ['Beta', 'Gamma'], col_todo: ['Alpha'] };
    await storedAndShown(app, 'the move onto a card', moved);

    // A press that barely moves is a click on nothing: no drag, no write.
    const before = readFileSync(join(app.workspace, '.harrowmere', 'board.json'), 'utf8');
    const grip = await centre(card(page, 'Alpha').getByRole('button', { name: 'Drag to reorder' }));
    await page.mouse.move(grip.x, grip.y);
    await page.mouse.down();
    await page.mouse.move(grip.x + 3, grip.y + 2);
    await page.mouse.up();

    await page.reload();
    await page.getByRole('button', { name: 'Board' }).click();
    await card(page, 'Gamma').waitFor();
    assert.deepEqual(await shown(page), moved);
    assert.equal(readFileSync(join(app.workspace, '.harrowmere', 'board.json'), 'utf8'), before);
    assert.deepEqual(app.errors, []);
  });
});
