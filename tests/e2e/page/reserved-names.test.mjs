// Notes whose names Windows reserves for devices (con.md, nul.md, aux/) are ordinary notes on
// this system: in the Chromium page with the real driver behind it they are in the tree, open,
// take typed text that reaches the disk, and can be renamed away; a new such name is refused
// with the reason.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { waitFor } from '../support/home.mjs';
import { launchPageWithDriver } from '../support/page-with-driver.mjs';

describe('notes named as Windows devices', () => {
  let app;
  let page;
  const read = (relative) => {
    const file = join(app.workspace, relative);
    return existsSync(file) ? readFileSync(file, 'utf8') : null;
  };

  before(async () => {
    app = await launchPageWithDriver({
      workspace: { 'con.md': 'con\n', 'nul.md': 'nul\n', 'aux/inside.md': 'inside\n', 'Plan.md': 'plan\n' },
    });
    page = app.page;
  });

  after(() => app?.close());

  it('lists them, opens them and saves what is typed into them', async () => {
    for (const name of ['con.md', 'nul.md', 'aux']) await page.getByRole('treeitem', { name, exact: true }).waitFor();
    await page.getByRole('treeitem', { name: 'aux', exact: true }).click();
    await page.getByRole('treeitem', { name: 'inside.md', exact: true }).click();
    await page.getByRole('tab', { name: 'inside' }).waitFor();

    await page.getByRole('treeitem', { name: 'con.md', exact: true }).click();
    await page.getByRole('tab', { name: 'con' }).waitFor();
    const editor = page.locator('textarea.note-input');
    assert.equal(await editor.inputValue(), 'con\n');
    await editor.click();
    await page.keyboard.press('Control+End');
    await page.keyboard.type('typed');
    await waitFor('the typed text on disk', () => read('con.md') === 'con\ntyped', 10000);
  });

  async function rename(file, tab, name) {
    await page.getByRole('treeitem', { name: file, exact: true }).click();
    await page.getByRole('tab', { name: tab }).waitFor();
    await page.getByRole('button', { name: 'Rename', exact: true }).click();
    const field = page.getByRole('textbox', { name: /name/i }).first();
    await field.fill(name);
    await field.press('Enter');
  }

  it('renames one away, and refuses a new reserved name with the reason', async () => {
    await rename('nul.md', 'nul', 'null-notes');
    await waitFor('the renamed note on disk', () => read('null-notes.md') === 'nul\n' && read('nul.md') === null, 10000);

    await rename('Plan.md', 'Plan', 'aux');
    await page.getByText('This filename uses a name Windows reserves.').first().waitFor();
    assert.equal(read('Plan.md'), 'plan\n');
    assert.equal(read('aux.md'), null);
  });
});
