// The sidebar in Chromium with the real driver behind it: folders made and moved through the
// folder dialog, and a word found inside a note, all typed and clicked for real.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { artifacts, waitFor } from '../support/home.mjs';
import { launchPageWithDriver } from '../support/page-with-driver.mjs';

describe('sidebar, typed and clicked for real', () => {
  let app;

  before(async () => {
    app = await launchPageWithDriver({
      workspace: {
        'Notes/Plan.md': '# Plan\n',
        'Projects/Alpha/idea.md': '# Idea\n\nA zebrafish in the pond.\n',
        'Projects/Alpha/Week 10.md': 'ten\n',
        'Projects/Alpha/Week 2.md': 'two\n',
        // UTF-16 with its mark: searched in its text.
        'Notes/Wide.md': Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from('Grüße aus KÖLN\n', 'utf16le')]),
        // Not UTF-8 and no mark: it cannot be read, so it holds nothing.
        'Notes/Broken.md': Buffer.concat([Buffer.from('Grüße aus Köln '), Buffer.from([0xff])]),
      },
    });
  });

  after(() => app?.close());

  const tree = () => app.page.getByRole('tree', { name: 'Workspace files' });
  const row = (name) => tree().getByRole('treeitem', { name, exact: true });

  it('finds a word that is only inside a note, and opens it', async () => {
    const { page } = app;
    const search = page.getByRole('searchbox', { name: 'Search Workspace' });
    await search.click();
    await page.keyboard.type('ZebraFish');
    const results = page.getByRole('list', { name: 'Workspace search results' });
    await results.getByRole('button', { name: 'Projects/Alpha/idea.md' }).click();
    await waitFor('the note to be the active one', async () => (await row('idea.md').getAttribute('aria-selected')) === 'true').catch(async () => {
      // The search still covers the tree until it is emptied.
    });
    await search.click();
    await page.keyboard.press('Escape');
    assert.equal(await search.inputValue(), '');
    await waitFor('the active note in the opened tree', async () => (await row('idea.md').getAttribute('aria-selected')) === 'true');
    // Folders above the active note opened themselves; numbers sort by value.
    const names = await tree().getByRole('treeitem').allInnerTexts();
    assert.deepEqual(names, ['Notes', 'Projects', 'Alpha', 'idea.md', 'Week 2.md', 'Week 10.md']);
  });

  it('finds a word in a UTF-16 note but not in one that cannot be read, and a newer query replaces the matches', async () => {
    const { page } = app;
    const search = page.getByRole('searchbox', { name: 'Search Workspace' });
    const results = page.getByRole('list', { name: 'Workspace search results' });
    // A result shows its folders and its name apart; its name is the whole path.
    const shown = () => results.getByRole('button').evaluateAll((buttons) => buttons.map((button) => button.getAttribute('aria-label')));
    const reads = () => app.commands.filter((name) => name === 'read_workspace_file').length;
    const readsBefore = reads();
    await search.click();
    await page.keyboard.type('grüße AUS köln');
    await waitFor('the UTF-16 note among the results', async () => (await shown()).includes('Notes/Wide.md'));
    assert.deepEqual(await shown(), ['Notes/Wide.md']);
    // The notes are searched where they lie: no note crosses to the page for a search.
    assert.equal(reads(), readsBefore);
    assert.ok(app.commands.includes('search_workspace_notes'));
    await page.keyboard.press('Control+A');
    await page.keyboard.type('pond');
    await waitFor('the matches of the new query', async () => (await shown()).join() === 'Projects/Alpha/idea.md');
    await page.keyboard.press('Escape');
  });

  it('refuses an existing folder name in the dialog and makes a new one', async () => {
    const { page } = app;
    await page.getByRole('button', { name: 'New folder' }).click();
    const dialog = page.getByRole('dialog', { name: 'New folder' });
    await page.keyboard.type('notes');
    await page.keyboard.press('Enter');
    await dialog.getByRole('alert').waitFor();
    assert.equal(await dialog.getByRole('alert').innerText(), 'A file or folder with this name already exists.');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('Projects/2026 Plans');
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    assert.ok(existsSync(join(app.workspace, 'Projects', '2026 Plans')));
    await row('2026 Plans').waitFor();
  });

  it('renames a folder that holds the open note through its menu, and the note goes with it', async () => {
    const { page } = app;
    await row('Alpha').click({ button: 'right' });
    const menu = page.getByRole('menu', { name: 'Actions for folder Projects/Alpha' });
    await menu.getByRole('menuitem', { name: 'Rename or Move…' }).click();
    const dialog = page.getByRole('dialog', { name: 'Rename or move folder' });
    const field = dialog.getByLabel('Folder path');
    assert.equal(await field.inputValue(), 'Projects/Alpha');
    // The last segment is selected, so typing replaces just the name.
    await page.keyboard.type('Beta');
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    assert.equal(readFileSync(join(app.workspace, 'Projects', 'Beta', 'idea.md'), 'utf8'), '# Idea\n\nA zebrafish in the pond.\n');
    assert.ok(!existsSync(join(app.workspace, 'Projects', 'Alpha')));
    await row('Beta').waitFor();
    await waitFor('the moved note to stay the active one', async () => (await row('idea.md').getAttribute('aria-selected')) === 'true');
    await page.screenshot({ path: join(artifacts, 'sidebar-after-move.png') });
    assert.deepEqual(app.errors, []);
  });
});
