// On a disk where letter case makes two files, the Daily note of a day is the file at its
// exact path. Other spellings ("….MD", "daily/…") are ordinary notes: they get no Calendar dot,
// open as themselves from search and the tree, and the Daily note of their day is another file,
// whose dot the day gets once it is written.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { artifacts, waitFor } from '../support/home.mjs';
import { launchPageWithDriver } from '../support/page-with-driver.mjs';

const now = new Date();
const pad = (n) => String(n).padStart(2, '0');
const year = String(now.getFullYear());
const month = pad(now.getMonth() + 1);
// Three days of the shown month, none of them today (today's note opens by itself).
const [upperDay, lowerDay, dailyDay] = [3, 4, 5, 6, 7].filter((d) => d !== now.getDate()).map((d) => `${year}-${month}-${pad(d)}`);
const upperPath = `Daily/${year}/${month}/${upperDay}.MD`;
const lowerPath = `daily/${year}/${month}/${lowerDay}.md`;
const dailyPath = (date) => `Daily/${year}/${month}/${date}.md`;

describe('Daily notes on a case-sensitive disk', () => {
  let app;
  let page;
  const read = (relative) => (existsSync(join(app.workspace, relative)) ? readFileSync(join(app.workspace, relative), 'utf8') : null);
  const editor = () => page.locator('textarea.note-input');
  const day = (date) => page.getByRole('region', { name: 'Calendar' }).getByRole('button', { name: date, exact: true });
  const dot = (date) => day(date).getByTestId('daily-dot');

  before(async () => {
    app = await launchPageWithDriver({
      workspace: { [upperPath]: 'upper spelling\n', [lowerPath]: 'lower folder\n', [dailyPath(dailyDay)]: 'the real one\n' },
    });
    page = app.page;
  });

  after(() => app?.close());

  async function openFromSearch(text, path) {
    const search = page.getByRole('searchbox', { name: 'Search Workspace' });
    await search.fill('');
    await search.click();
    await page.keyboard.type(text);
    await page.getByRole('list', { name: 'Workspace search results' }).getByRole('button', { name: path }).click();
    await search.fill('');
  }

  it('puts a dot only on the day whose note is at the exact path', async () => {
    await page.getByRole('tab', { name: 'Today' }).waitFor();
    await waitFor('the dot of the real Daily note', async () => (await dot(dailyDay).count()) === 1);
    assert.equal(await dot(upperDay).count(), 0);
    assert.equal(await dot(lowerDay).count(), 0);
  });

  it('opens another spelling as itself, and its day as the Daily note, each in its own tab', async () => {
    await openFromSearch('upper spelling', upperPath);
    await waitFor('the variant in the editor', async () => (await editor().inputValue()) === 'upper spelling\n');

    await day(upperDay).click();
    await waitFor('the empty Daily note of that day', async () => (await editor().inputValue()) === '');
    await editor().click();
    await page.keyboard.type('daily words ü');
    await waitFor('the Daily note on disk', () => read(dailyPath(upperDay)) === 'daily words ü', 3000);
    assert.equal(read(upperPath), 'upper spelling\n');

    await openFromSearch('upper spelling', upperPath);
    await waitFor('the variant again, untouched', async () => (await editor().inputValue()) === 'upper spelling\n');
    await editor().click();
    await page.keyboard.press('End');
    await page.keyboard.type('typed into the variant');
    await waitFor('the variant on disk', () => read(upperPath) === 'upper spelling\ntyped into the variant', 3000);
    assert.equal(read(dailyPath(upperDay)), 'daily words ü');

    await openFromSearch('lower folder', lowerPath);
    await waitFor('the lower-case folder note', async () => (await editor().inputValue()) === 'lower folder\n');
    await page.screenshot({ path: join(artifacts, 'daily-case.png') });
  });

  it('opens the variant from the tree, and its day has a dot once the Daily note is written', async () => {
    await page.reload();
    await waitFor('the dot of the Daily note now written', async () => (await dot(upperDay).count()) === 1);
    // Today's note opened its folders in the tree; the variant lies beside it.
    const row = (path) => page.locator(`[role="treeitem"][title="${path}"]`);
    if ((await row(upperPath).count()) === 0) {
      for (const level of ['Daily', `Daily/${year}`, `Daily/${year}/${month}`]) {
        if ((await row(level).getAttribute('aria-expanded')) !== 'true') await row(level).click();
      }
    }
    await row(upperPath).click();
    await waitFor('the variant in the editor', async () => (await editor().inputValue()) === 'upper spelling\ntyped into the variant');
    assert.equal(read(dailyPath(upperDay)), 'daily words ü');
  });
});
