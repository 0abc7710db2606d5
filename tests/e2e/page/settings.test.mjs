// The Settings dialog in Chromium with the real driver behind it, used for real: back up a
// Workspace, change it, restore and merge the backup, switch Workspaces and come back.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { artifacts, scaled, waitFor, writeFiles } from '../support/home.mjs';
import { launchPageWithDriver } from '../support/page-with-driver.mjs';

function filesBelow(folder) {
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => join(entry.parentPath ?? entry.path, entry.name).slice(folder.length + 1))
    .sort();
}

describe('Settings: backup, restore, merge and Workspace switches', () => {
  let app;
  let dialog;
  let backupPath;

  async function openSettings() {
    await app.page.getByRole('button', { name: 'Settings' }).click();
    dialog = app.page.getByRole('dialog', { name: 'Settings' });
    await dialog.waitFor();
  }

  async function message(text) {
    await dialog.getByRole('status').filter({ hasText: text }).waitFor({ timeout: scaled(15000) });
  }

  async function chooseBackup(button) {
    const chooser = app.page.waitForEvent('filechooser');
    await dialog.getByRole('button', { name: new RegExp(button) }).click();
    await (await chooser).setFiles(backupPath);
  }

  before(async () => {
    app = await launchPageWithDriver({
      workspace: {
        'Notes/keep.md': '# Keep\n',
        'Notes/gone.md': '# Deleted after the backup\n',
        'Daily/2024/05/2024-05-01.md': 'A day before the backup.\n',
      },
      prepare: (dirs) => writeFiles(join(dirs.home, 'Other'), { 'notes.md': 'someone else’s notes\n' }),
    });
    await app.page.getByRole('complementary', { name: 'Sidebar' }).waitFor();
    await openSettings();
  });

  after(() => app?.close());

  it('downloads a backup that carries the notes and records it', async () => {
    await dialog.getByRole('button', { name: /Download backup/ }).click();
    await message('Backup downloaded.');
    assert.equal(app.downloads.length, 1);
    const [download] = app.downloads;
    assert.match(download.fileName, /^harrowmere-backup-\d{4}-\d{2}-\d{2}\.json$/);
    backupPath = download.path;
    const backup = JSON.parse(download.text);
    assert.deepEqual(backup.files, { 'Notes/gone.md': '# Deleted after the backup\n', 'Notes/keep.md': '# Keep\n' });
    assert.equal(backup.data.dailyNotes['2024-05-01'], 'A day before the backup.\n');
    await dialog.getByText(/^Last backup: /).waitFor();
    await dialog.screenshot({ path: join(artifacts, 'settings-dark-backup.png') });
  });

  it('replace brings a deleted note back and moves a newer one to the recovery folder', async () => {
    rmSync(join(app.workspace, 'Notes/gone.md'));
    writeFileSync(join(app.workspace, 'Notes/added.md'), '# Added after the backup\n');

    app.answers.push('Cancel');
    await chooseBackup('Replace from backup');
    await waitFor('the question', () => app.dialogs.some((d) => d.answer === 'Cancel'));
    assert.ok(existsSync(join(app.workspace, 'Notes/added.md')));

    app.answers.push('Ok');
    await chooseBackup('Replace from backup');
    await message('Backup restored.');
    assert.equal(readFileSync(join(app.workspace, 'Notes/gone.md'), 'utf8'), '# Deleted after the backup\n');
    assert.ok(!existsSync(join(app.workspace, 'Notes/added.md')));
    const recovered = filesBelow(join(app.workspace, '.harrowmere/recovery')).filter((f) => f.includes('added'));
    assert.equal(recovered.length, 1, 'the added note is kept in the recovery folder');
  });

  it('merging the same backup twice finds it already imported', async () => {
    await chooseBackup('Merge backup');
    await message(/Backup imported into the Workspace|This backup was already imported/);
    // A message of its own in between, so the second merge is seen to report.
    await dialog.getByRole('button', { name: 'Midnight' }).click();
    await message('Midnight selected.');
    await chooseBackup('Merge backup');
    await message('This backup was already imported.');
    assert.equal(await dialog.getByText(/merge conflicts? found/).count(), 0);
  });

  it('changes the Workspace after OK to the question and returns to the default one', async () => {
    const other = join(app.dirs.home, 'Other');
    app.answers.push({ folder: other }, 'Ok');
    await dialog.getByRole('button', { name: /Choose \/ Change Workspace/ }).click();
    await message('Workspace changed. The previous Workspace remains intact.');
    assert.match(app.dialogs.at(-1).message, /^This folder already contains files \(for example notes kept by another app\)/);
    assert.ok(existsSync(join(other, '.harrowmere')));
    assert.equal(await dialog.getByLabel('Current Workspace path').inputValue(), other);
    // The backup was made of the other Workspace.
    assert.equal(await dialog.getByText(/^Last backup: /).count(), 0);

    app.answers.push('Ok');
    await dialog.getByRole('button', { name: /Choose Default Workspace/ }).click();
    await message('Default Workspace opened. The previous Workspace remains intact.');
    const question = app.dialogs.at(-1);
    assert.equal(question.message, `Switch to ${join(app.dirs.documents, 'Harrowmere')}? The current Workspace will not be moved or deleted.`);
    assert.equal(await dialog.getByLabel('Current Workspace path').inputValue(), join(app.dirs.documents, 'Harrowmere'));
    assert.deepEqual(app.errors, []);
  });
});
