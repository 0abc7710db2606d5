// Open tabs after a merge with "Use backup versions", in Chromium with the real driver behind
// the page: the tabs show what the merge wrote, and the next keys go on from there.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { scaled, waitFor } from '../support/home.mjs';
import { launchPageWithDriver } from '../support/page-with-driver.mjs';

const now = new Date();
const today = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-${String(now.getDate()).padStart(2, '0')}`;
const todayFile = `Daily/${today.slice(0, 4)}/${today.slice(5, 7)}/${today}.md`;

describe('a merge with "Use backup versions" while notes are open', () => {
  let app;
  let backupPath;

  before(async () => {
    app = await launchPageWithDriver({ workspace: { 'Plan.md': 'Plan before.', [todayFile]: 'Today before.' } });
    await app.page.getByRole('complementary', { name: 'Sidebar' }).waitFor();
    const snapshot = await app.driver.send('load_workspace_snapshot', {});
    const data = { ...snapshot.data, dailyNotes: { [today]: 'Today from the backup.' } };
    backupPath = join(app.dirs.home, 'backup.json');
    writeFileSync(backupPath, JSON.stringify({ format: 'vexo-daily-backup', exportedAt: now.toISOString(), data, files: { 'Plan.md': 'Plan from the backup.' } }));
  });

  after(() => app?.close());

  const editor = () => app.page.locator('textarea.note-input');

  it('shows the merged texts in the open tabs, and typing goes on from them', async () => {
    const { page } = app;
    await page.locator('button[title="Plan.md"]').click();
    await waitFor('the Plan tab', async () => (await editor().inputValue()) === 'Plan before.');

    await page.getByRole('button', { name: 'Settings' }).click();
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    const chooser = page.waitForEvent('filechooser');
    await dialog.getByRole('button', { name: /Merge backup/ }).click();
    await (await chooser).setFiles(backupPath);
    await dialog.getByText('2 merge conflicts found').waitFor();
    await dialog.getByRole('button', { name: 'Use backup versions' }).click();
    await dialog.getByRole('status').filter({ hasText: 'Backup imported with 2 conflicts resolved.' }).waitFor({ timeout: scaled(15000) });
    await page.keyboard.press('Escape');

    await waitFor('the Plan tab merged', async () => (await editor().inputValue()) === 'Plan from the backup.');
    await page.getByRole('tab', { name: /^Today/ }).click();
    await waitFor('the Daily tab merged', async () => (await editor().inputValue()) === 'Today from the backup.');
    await editor().click();
    await page.keyboard.press('Control+End');
    await page.keyboard.type(' Grüße 日本語');
    await waitFor('the typing saved after the merged text', () => readFileSync(join(app.workspace, todayFile), 'utf8') === 'Today from the backup. Grüße 日本語');
    assert.equal(await page.getByRole('dialog', { name: 'This file changed outside Harrowmere.' }).count(), 0);
    assert.deepEqual(app.errors, []);
  });
});
