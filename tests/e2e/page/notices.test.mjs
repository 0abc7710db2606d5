// Notices of the Notes view in Chromium with the real driver behind the page, with real keys and
// clicks and the disk checked afterwards: the import's Undo link after an earlier notice, the
// caret after "Template", and the notes "Replace from backup" moved to the recovery folder.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { waitFor } from '../support/home.mjs';
import { launchPageWithDriver } from '../support/page-with-driver.mjs';

const now = new Date();
const today = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-${String(now.getDate()).padStart(2, '0')}`;
const todayFile = `Daily/${today.slice(0, 4)}/${today.slice(5, 7)}/${today}.md`;

describe('notices of the Notes view', () => {
  let app;
  let page;
  const editor = () => page.locator('textarea.note-input');
  const notice = () => page.getByRole('status');
  const onDisk = (path) => (existsSync(join(app.workspace, path)) ? readFileSync(join(app.workspace, path), 'utf8') : null);

  async function open(path) {
    await page.locator(`[role="treeitem"][title="${path}"]`).click();
    await waitFor(`the tab of ${path}`, async () => (await page.getByRole('tab', { selected: true }).innerText()).startsWith(path.split('/').pop().replace(/\.md$/, '')));
  }

  async function importFile(path) {
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: 'Import', exact: true }).click();
    await (await chooser).setFiles(path);
  }

  before(async () => {
    app = await launchPageWithDriver({ workspace: { 'Plan.md': 'Plan as it was.', 'Old.md': 'Kept only here.' } });
    ({ page } = app);
    await page.getByRole('complementary', { name: 'Sidebar' }).waitFor();
  });

  after(() => app?.close());

  it('offers Undo for an import that follows another notice, and Undo puts the old text back on disk', async () => {
    await open('Plan.md');
    const binary = join(app.dirs.home, 'binary.txt');
    writeFileSync(binary, 'ab\u0000cd');
    await importFile(binary);
    await notice().filter({ hasText: 'This file appears to contain binary data and was rejected.' }).waitFor();

    const text = join(app.dirs.home, 'imported.md');
    writeFileSync(text, 'Imported words.');
    await importFile(text);
    await page.getByRole('button', { name: 'Replace note' }).click();
    await notice().filter({ hasText: 'imported.md replaced the current note.' }).waitFor();
    await waitFor('the import saved', () => onDisk('Plan.md') === 'Imported words.');
    await notice().getByRole('button', { name: 'Undo' }).click();
    await notice().filter({ hasText: 'Previous note content restored.' }).waitFor();
    await waitFor('the old text saved again', () => onDisk('Plan.md') === 'Plan as it was.');
  });

  it('leaves the caret at the end of the template, so typing goes on there', async () => {
    await page.getByRole('tab', { name: /^Today/ }).click();
    await page.getByRole('button', { name: 'Template' }).click();
    await waitFor('the template in the note', async () => (await editor().inputValue()).startsWith('## Focus'));
    await page.keyboard.type('Grüße 日本語');
    await waitFor('the typing saved after the template', () => onDisk(todayFile) === '## Focus\n\n## Notes\n\n- [ ] Grüße 日本語');
  });

  it('tells a note that Replace from backup moved to recovery as what happened', async () => {
    await open('Old.md');
    const snapshot = await app.driver.send('load_workspace_snapshot', {});
    const backup = join(app.dirs.home, 'backup.json');
    writeFileSync(backup, JSON.stringify({ format: 'vexo-daily-backup', exportedAt: now.toISOString(), data: snapshot.data, files: { 'Plan.md': 'Plan from the backup.' } }));

    await page.getByRole('button', { name: 'Settings' }).click();
    const settings = page.getByRole('dialog', { name: 'Settings' });
    app.answers.push('Ok');
    const chooser = page.waitForEvent('filechooser');
    await settings.getByRole('button', { name: /Replace from backup/ }).click();
    await (await chooser).setFiles(backup);
    await settings.getByRole('status').filter({ hasText: 'Backup restored.' }).waitFor({ timeout: 30000 });
    // Enabled again once the handler has ended.
    await settings.getByRole('button', { name: 'Close settings' }).click();

    const dialog = page.getByRole('dialog', { name: 'Replace from backup moved this note to the recovery folder.' });
    await dialog.waitFor({ timeout: 30000 });
    assert.match(await dialog.innerText(), /Its earlier text is kept in the recovery folder\./);
    assert.equal(await page.getByRole('dialog', { name: 'This file was removed outside Harrowmere.' }).count(), 0);
    assert.equal(onDisk('Old.md'), null);
    const recovery = join(app.workspace, '.harrowmere', 'recovery');
    const kept = readdirSync(recovery).filter((name) => name.startsWith('Old.md.backup-replace.'));
    assert.equal(kept.length, 1);
    assert.equal(readFileSync(join(recovery, kept[0]), 'utf8'), 'Kept only here.');
    assert.deepEqual(app.errors, []);
  });
});
