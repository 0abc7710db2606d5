// Backups in Chromium with the real driver behind the page: a backup holds what is on disk when
// it is made (other programs' changes since start included), a backup larger than 10 MB is
// downloaded and restores into another Workspace, and notes it cannot read are named.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, unlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { scaled, waitFor } from '../support/home.mjs';
import { launchPageWithDriver } from '../support/page-with-driver.mjs';

describe('backups made from the disk', () => {
  let app;
  let dialog;

  const message = (text) => dialog.getByRole('status').filter({ hasText: text }).waitFor({ timeout: scaled(60000) });

  // A dialog opened afresh, so that its message line holds only what comes next.
  async function openSettings() {
    if (dialog && (await dialog.count()) > 0) {
      // Enabled again once the last handler has ended.
      await dialog.getByRole('button', { name: 'Close settings' }).click();
      await dialog.waitFor({ state: 'detached' });
    }
    await app.page.getByRole('button', { name: 'Settings' }).click();
    dialog = app.page.getByRole('dialog', { name: 'Settings' });
    await dialog.waitFor();
  }

  async function downloadBackup() {
    await openSettings();
    const before = app.downloads.length;
    await dialog.getByRole('button', { name: /Download backup/ }).click();
    await message(/^Backup downloaded\. Drawings are not part of a backup; copy the Workspace folder to keep them\.$/);
    assert.equal(app.downloads.length, before + 1);
    return JSON.parse(readFileSync(app.downloads.at(-1).path, 'utf8'));
  }

  before(async () => {
    app = await launchPageWithDriver({
      workspace: { 'Notes/Plan.md': '# Plan\n', 'Daily/2024/05/2024-05-01.md': 'Read at start.\n' },
    });
    await app.page.getByRole('complementary', { name: 'Sidebar' }).waitFor();
  });

  after(() => app?.close());

  it('holds the Daily notes and notes other programs changed or made after start', async () => {
    // Another program (a sync tool) writes while the page runs.
    const ws = app.workspace;
    writeFileSync(join(ws, 'Daily/2024/05/2024-05-01.md'), 'Changed outside.\n');
    writeFileSync(join(ws, 'Daily/2024/05/2024-05-02.md'), 'Made outside.\n');
    writeFileSync(join(ws, 'Notes/New.md'), 'A note made outside.\n');
    const backup = await downloadBackup();
    assert.equal(backup.data.dailyNotes['2024-05-01'], 'Changed outside.\n');
    assert.equal(backup.data.dailyNotes['2024-05-02'], 'Made outside.\n');
    assert.deepEqual(backup.files, { 'Notes/Plan.md': '# Plan\n', 'Notes/New.md': 'A note made outside.\n' });
  });

  it('downloads a backup over 10 MB, which restores into another Workspace', async () => {
    const big = `${'Eleven megabytes of words, line after line.\n'.repeat(11 * 1024 * 24)}Grüße 日本語\n`;
    writeFileSync(join(app.workspace, 'Notes/Big.md'), big);
    const backup = await downloadBackup();
    assert.ok(readFileSync(app.downloads.at(-1).path).length > 10 * 1024 * 1024);
    assert.equal(backup.files['Notes/Big.md'], big);

    const other = join(app.dirs.home, 'Restored');
    mkdirSync(other);
    await dialog.getByLabel('Current Workspace path').fill(other);
    await dialog.getByRole('button', { name: 'Use typed path' }).click();
    await message('Workspace initialized.');
    app.answers.push('Ok');
    const chooser = app.page.waitForEvent('filechooser');
    await dialog.getByRole('button', { name: /Replace from backup/ }).click();
    await (await chooser).setFiles(app.downloads.at(-1).path);
    await message('Backup restored.');
    await waitFor('the big note restored', () => readFileSync(join(other, 'Notes/Big.md'), 'utf8') === big);
    assert.equal(readFileSync(join(other, 'Daily/2024/05/2024-05-02.md'), 'utf8'), 'Made outside.\n');
    assert.deepEqual(app.errors, []);
  });

  // In the Workspace the backup above was restored into.
  it('holds every note it can and names each one it cannot read, Daily notes too', async () => {
    // Bytes another program wrote in a single-byte encoding: neither UTF-8 nor UTF-16.
    const ws = join(app.dirs.home, 'Restored');
    // Eleven megabytes that need not be read again.
    unlinkSync(join(ws, 'Notes/Big.md'));
    const latin = Buffer.from('Caf\xe9 au lait\n', 'latin1');
    writeFileSync(join(ws, 'Notes/Latin.md'), latin);
    writeFileSync(join(ws, 'Daily/2024/05/2024-05-03.md'), latin);
    // UTF-16 with its mark is read as text, so it is carried.
    writeFileSync(join(ws, 'Notes/Wide.md'), Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from('Grüße\n', 'utf16le')]));
    await openSettings();
    await dialog.getByRole('button', { name: /Download backup/ }).click();
    await message(/^Backup downloaded\. Left out: /);
    assert.equal(
      await dialog.getByRole('status').innerText(),
      'Backup downloaded. Left out: Daily/2024/05/2024-05-03.md (its bytes are not UTF-8 or UTF-16 text); ' +
        'Notes/Latin.md (its bytes are not UTF-8 or UTF-16 text). Copy the Workspace folder to keep them. ' +
        'Drawings are not part of a backup either.',
    );
    const backup = JSON.parse(readFileSync(app.downloads.at(-1).path, 'utf8'));
    assert.equal(backup.files['Notes/Wide.md'], 'Grüße\n');
    assert.equal(backup.files['Notes/Plan.md'], '# Plan\n');
    assert.equal(backup.data.dailyNotes['2024-05-02'], 'Made outside.\n');
    assert.ok(!('Notes/Latin.md' in backup.files) && !('2024-05-03' in backup.data.dailyNotes));
  });
});
