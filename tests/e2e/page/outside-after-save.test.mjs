// An outside edit that lands right after our own save of the same note is an outside edit:
// the clean tab takes it at once, as it does any other, and the next save does not refuse.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { waitFor } from '../support/home.mjs';
import { launchPageWithDriver } from '../support/page-with-driver.mjs';

describe('an outside edit right after our save', () => {
  let app;
  let page;
  const file = (relative) => join(app.workspace, relative);
  const read = (relative) => (existsSync(file(relative)) ? readFileSync(file(relative), 'utf8') : null);
  const editor = () => page.locator('textarea.note-input');

  before(async () => {
    app = await launchPageWithDriver({ workspace: { 'Plan.md': 'first\n' } });
    page = app.page;
  });

  after(() => app?.close());

  it('reaches the clean tab, and typing after it saves over the outside text', async () => {
    await page.getByRole('treeitem', { name: 'Plan.md' }).click();
    await page.getByRole('tab', { name: 'Plan' }).waitFor();
    await editor().click();
    await page.keyboard.press('End');
    await page.keyboard.type('ours ü');
    await waitFor('our save on disk', () => read('Plan.md') === 'first\nours ü', 3000);
    await page.getByText('Saved', { exact: true }).waitFor();
    writeFileSync(file('Plan.md'), 'theirs, a moment later\n');
    await waitFor('the outside text in the tab', async () => (await editor().inputValue()) === 'theirs, a moment later\n', 3000);
    assert.equal(await page.getByRole('dialog', { name: 'This file changed outside Harrowmere.' }).count(), 0);

    await page.keyboard.press('End');
    await page.keyboard.type('and ours');
    await waitFor('the next save on disk', () => read('Plan.md') === 'theirs, a moment later\nand ours', 3000);
  });
});
