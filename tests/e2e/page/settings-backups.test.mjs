// The Settings dialog in Chromium with the real driver behind it: every section in the dark
// and a light skin, a backup that restores a Workspace's notes, Daily notes, Board and name into
// another one, a merge whose Board conflicts with what another program wrote, a merge that
// brings only notes, and a Workspace too large for a backup.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, truncateSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { artifacts, boardRevision, boardTask, scaled } from '../support/home.mjs';
import { invokePath, launchPageWithDriver } from '../support/page-with-driver.mjs';

// Commands from a driver of its own, as another program on the same Workspace sends them.
function fromAnotherProgram(dirs, ...lines) {
  const run = spawnSync(invokePath, { env: dirs.env, input: lines.map((line) => `${JSON.stringify(line)}\n`).join(''), encoding: 'utf8' });
  const replies = run.stdout
    .split('\n')
    .filter(Boolean)
    .map((line) => JSON.parse(line))
    .filter((message) => !('event' in message));
  if (replies.length !== lines.length || replies.some((reply) => 'err' in reply)) throw new Error(`driver: ${run.stdout}${run.stderr}`);
}

describe('Settings: sections, and backups across Workspaces', () => {
  let app;
  let page;
  let dialog;
  let first;
  let second;
  let backup;

  const message = (text) => dialog.getByRole('status').filter({ hasText: text }).waitFor({ timeout: scaled(30000) });

  async function choose(button, path) {
    const chooser = page.waitForEvent('filechooser');
    await dialog.getByRole('button', { name: new RegExp(button) }).click();
    await (await chooser).setFiles(path);
  }

  async function screenshotSections(name) {
    for (const [index, heading] of ['Workspace name', 'Storage', 'Daily notes', 'Backup and restore'].entries()) {
      await dialog.getByRole('heading', { name: heading, exact: true }).scrollIntoViewIfNeeded();
      await page.screenshot({ path: join(artifacts, `settings-${name}-${index + 1}.png`) });
    }
  }

  before(async () => {
    app = await launchPageWithDriver({ workspace: { 'Notes/Plan.md': '# Plan\n', 'Notes/Ideas.md': '- one\n' } });
    ({ page } = app);
    first = app.workspace;
    second = join(app.dirs.home, 'Restored');
    await app.driver.send('save_daily_note', { date: '2024-05-01', content: 'A day to keep.\n', expectedRevision: null, force: false });
    await app.driver.send('save_board_tasks', {
      tasks: [boardTask('t1', 'Write the report', 'col_todo', 1)],
      expectedRevision: boardRevision(first),
    });
    await app.driver.send('save_native_settings', { workspaceName: 'Journal', theme: 'dark' });
    await page.reload();
    await page.getByRole('button', { name: 'Settings' }).click();
    dialog = page.getByRole('dialog', { name: 'Settings' });
    await dialog.waitFor();
  });

  after(() => app?.close());

  it('shows every section in the dark skin and in a light one', async () => {
    const text = await dialog.innerText();
    for (const heading of ['Workspace name', 'Appearance', 'Note page', 'Storage', 'Daily notes', 'Text files', 'Backup and restore']) {
      assert.ok(text.includes(heading), heading);
    }
    assert.equal(await dialog.getByLabel('Current Workspace path').inputValue(), first);
    await screenshotSections('dark');
    await dialog.getByRole('button', { name: 'Paper' }).click();
    await message('Paper selected.');
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), false);
    await screenshotSections('light');
    await dialog.getByRole('button', { name: 'Midnight' }).click();
    await message('Midnight selected.');
  });

  it('makes a backup that restores the notes, Daily notes, Board and name into another Workspace', async () => {
    await dialog.getByRole('button', { name: /Download backup/ }).click();
    await message('Backup downloaded.');
    assert.equal(app.downloads.length, 1);
    assert.match(app.downloads[0].fileName, /^harrowmere-backup-\d{4}-\d{2}-\d{2}\.json$/);
    backup = app.downloads[0].path;

    await dialog.getByLabel('Current Workspace path').fill(second);
    await dialog.getByRole('button', { name: 'Use typed path' }).click();
    await message('Workspace initialized. Existing unrelated files were left untouched.');

    app.answers.push('Ok');
    await choose('Replace from backup', backup);
    await message('Backup restored.');
    assert.equal(readFileSync(join(second, 'Notes/Plan.md'), 'utf8'), '# Plan\n');
    assert.equal(readFileSync(join(second, 'Daily/2024/05/2024-05-01.md'), 'utf8'), 'A day to keep.\n');
    const board = JSON.parse(readFileSync(join(second, '.harrowmere/board.json'), 'utf8'));
    assert.deepEqual(board.tasks.map((t) => t.title), ['Write the report']);
    assert.equal(JSON.parse(readFileSync(join(second, '.harrowmere/settings.json'), 'utf8')).workspaceName, 'Journal');
  });

  it('merges a backup whose Board conflicts by the rule chosen', async () => {
    fromAnotherProgram(
      app.dirs,
      { cmd: 'activate_workspace', args: { path: second, allowNonEmpty: true } },
      {
        cmd: 'save_board_tasks',
        args: { tasks: [boardTask('t1', 'Write the report, changed here', 'col_todo', 1)], expectedRevision: boardRevision(second) },
      },
    );
    // For the last test: a sparse file, whose listed size passes the backup limit at no cost.
    writeFileSync(join(second, 'Notes/Big.md'), '');
    truncateSync(join(second, 'Notes/Big.md'), 101 * 1024 * 1024);
    await choose('Merge backup', backup);
    await dialog.getByText('1 merge conflict found').waitFor({ timeout: scaled(30000) });
    const panel = await dialog.innerText();
    assert.ok(panel.includes('0 note/file conflicts and 1 Board conflict.'), panel);
    for (const rule of ['Keep current versions', 'Use backup versions', 'Keep both']) assert.ok(panel.includes(rule), rule);
    await page.screenshot({ path: join(artifacts, 'settings-conflict.png') });

    await dialog.getByRole('button', { name: 'Keep both' }).click();
    await message('Backup imported with 1 conflict resolved.');
    const board = JSON.parse(readFileSync(join(second, '.harrowmere/board.json'), 'utf8'));
    assert.deepEqual(board.tasks.map((t) => t.title).sort(), ['Write the report (imported)', 'Write the report, changed here']);
  });

  it('says a merge brought notes in when only its notes are new', async () => {
    // The same backup's data, already merged, with one note more.
    const grown = JSON.parse(readFileSync(backup, 'utf8'));
    grown.files['Notes/Added.md'] = 'Written after the backup was made.\n';
    const path = join(app.dirs.home, 'grown-backup.json');
    writeFileSync(path, JSON.stringify(grown));
    await choose('Merge backup', path);
    await message('Backup imported into the Workspace. No conflicts were found.');
    assert.equal(readFileSync(join(second, 'Notes/Added.md'), 'utf8'), 'Written after the backup was made.\n');
  });

  it('gives a plain message instead of a backup over 100 MB, before reading the notes', async () => {
    const before = app.downloads.length;
    const reads = app.commands.filter((name) => name === 'read_workspace_file').length;
    await dialog.getByRole('button', { name: /Download backup/ }).click();
    await message(/^Backup not downloaded/);
    assert.match(await dialog.getByRole('status').innerText(), /larger than 100 MB cannot be restored\. Copy the Workspace folder instead/);
    assert.equal(app.downloads.length, before);
    assert.equal(app.commands.filter((name) => name === 'read_workspace_file').length, reads);
  });
});
