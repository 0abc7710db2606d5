// The Settings dialog on the real program: every section in the dark and a light skin, a
// backup made there that restores a Workspace, a merge with a Board conflict, and a Workspace
// too large for a backup that the dialog can restore.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { writeFiles } from '../support/home.mjs';
import { answerNativeDialog, artifacts, driverCommands as commands, driverFor, makeHome, waitFor } from './harness.mjs';

function task(id, title) {
  return { id, title, note: '', ownerName: '', ownerEmail: '', status: 'todo', column: 'col_todo', sortOrder: 1, createdAt: 1, updatedAt: 1 };
}

// This web view's automation refuses clicks, so buttons are pressed through the DOM.
async function press(session, label) {
  const pressed = await session.execute(
    `const dialog = document.querySelector('[role="dialog"]') ?? document;
     const button = [...dialog.querySelectorAll('button')].find((b) => b.innerText.trim().split('\\n')[0] === arguments[0]);
     if (!button || button.disabled) return false;
     button.click();
     return true;`,
    label,
  );
  assert.ok(pressed, `an enabled button ${label}`);
}

async function typeInto(session, label, text) {
  await session.execute(
    `const field = [...document.querySelectorAll('input')].find((f) => f.getAttribute('aria-label') === arguments[0] || (f.labels && [...f.labels].some((l) => l.textContent.trim() === arguments[0])));
     const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
     setValue.call(field, arguments[1]);
     field.dispatchEvent(new Event('input', { bubbles: true }));`,
    label,
    text,
  );
}

const messageLine = (session) => session.execute(`return document.querySelector('[role="dialog"] [role="status"]')?.textContent ?? null`);

async function shown(session, pattern) {
  return waitFor(`the message ${pattern}`, async () => {
    const text = await messageLine(session);
    return text !== null && (typeof pattern === 'string' ? text === pattern : pattern.test(text)) && text;
  }, 30000);
}

/** Hands a chosen file to the dialog's hidden file input, as the file chooser does. */
async function chooseFile(session, button, name, text) {
  await session.execute(
    `const input = document.querySelector('[data-testid="backup-file-input"]');
     input.click = () => {};
     const files = new DataTransfer();
     files.items.add(new File([arguments[1]], arguments[0], { type: 'application/json' }));
     input.dataset.pending = '1';
     window.__chosen = files.files;`,
    name,
    text,
  );
  await press(session, button);
  await session.execute(
    `const input = document.querySelector('[data-testid="backup-file-input"]');
     input.files = window.__chosen;
     input.dispatchEvent(new Event('change', { bubbles: true }));`,
  );
}

async function screenshot(session, name) {
  // The snapshot shows the last composited frame: let the page paint what the DOM now holds.
  await session.run('await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))');
  await sleep(300);
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(join(artifacts, name), await session.screenshot());
}

async function screenshotSections(session, name) {
  const sections = ['Workspace name', 'Storage', 'Daily notes', 'Backup and restore'];
  for (const [index, heading] of sections.entries()) {
    await session.execute(
      `[...document.querySelectorAll('[role="dialog"] h3')].find((h) => h.textContent === arguments[0]).scrollIntoView({ block: 'start' })`,
      heading,
    );
    await screenshot(session, `desktop-settings-${name}-${index + 1}.png`);
  }
}

describe('Settings on the real program', () => {
  let dirs;
  let wd;
  let session;
  let first;
  let second;
  let backup;

  const answer = (key) => answerNativeDialog(dirs, 'key', key);

  before(async () => {
    dirs = makeHome();
    first = join(dirs.home, 'Journal');
    second = join(dirs.home, 'Restored');
    writeFiles(first, { 'Notes/Plan.md': '# Plan\n', 'Notes/Ideas.md': '- one\n' });
    commands(
      dirs,
      { cmd: 'activate_workspace', args: { path: first, allowNonEmpty: true } },
      { cmd: 'save_daily_note', args: { date: '2024-05-01', content: 'A day to keep.\n', expectedRevision: null, force: false } },
      { cmd: 'save_board_tasks', args: { tasks: [task('t1', 'Write the report')] } },
      { cmd: 'save_native_settings', args: { workspaceName: 'Journal', theme: 'dark' } },
    );
    wd = await driverFor(dirs);
    session = await wd.launch();
    await waitFor('the layout', () => session.execute(`return document.querySelector('aside[aria-label="Sidebar"]') !== null`), 30000);
    await session.execute(`[...document.querySelectorAll('aside button')].find((b) => b.textContent.trim() === 'Settings').click()`);
    await waitFor('the dialog', () => session.execute(`return document.getElementById('settings-title') !== null`));
  });

  after(async () => {
    await session?.close();
    await wd?.stop();
    await dirs?.remove();
  });

  it('shows every section in the dark skin and in a light one', async () => {
    const text = await session.execute(`return document.querySelector('[role="dialog"]').innerText`);
    for (const heading of ['Workspace name', 'Appearance', 'Note page', 'Storage', 'Daily notes', 'Text files', 'Backup and restore']) {
      assert.ok(text.includes(heading), heading);
    }
    assert.equal(await session.execute(`return document.getElementById('settings-workspace-path').value`), first);
    assert.ok(!/obsidian vault/i.test(text));
    await screenshotSections(session, 'dark');
    await press(session, 'Paper');
    await shown(session, 'Paper selected.');
    assert.equal(await session.execute(`return document.documentElement.classList.contains('dark')`), false);
    await screenshotSections(session, 'light');
    await press(session, 'Midnight');
    await shown(session, 'Midnight selected.');
  });

  it('makes a backup that restores the notes, Daily notes, Board and name into another Workspace', async () => {
    await press(session, 'Download backup');
    await shown(session, 'Backup downloaded.');
    const [name] = readdirSync(dirs.downloads);
    assert.match(name, /^harrowmere-backup-\d{4}-\d{2}-\d{2}\.json$/);
    backup = readFileSync(join(dirs.downloads, name), 'utf8');

    await typeInto(session, 'Current Workspace path', second);
    await press(session, 'Use typed path');
    await shown(session, 'Workspace initialized. Existing unrelated files were left untouched.');

    await chooseFile(session, 'Replace from backup', name, backup);
    await answer('Return');
    await shown(session, 'Backup restored.');
    assert.equal(readFileSync(join(second, 'Notes/Plan.md'), 'utf8'), '# Plan\n');
    assert.equal(readFileSync(join(second, 'Daily/2024/05/2024-05-01.md'), 'utf8'), 'A day to keep.\n');
    const board = JSON.parse(readFileSync(join(second, '.harrowmere/board.json'), 'utf8'));
    assert.deepEqual(board.tasks.map((t) => t.title), ['Write the report']);
    assert.equal(JSON.parse(readFileSync(join(second, '.harrowmere/settings.json'), 'utf8')).workspaceName, 'Journal');
  });

  it('merges a backup whose Board conflicts by the rule chosen', async () => {
    commands(
      dirs,
      { cmd: 'activate_workspace', args: { path: second, allowNonEmpty: true } },
      { cmd: 'save_board_tasks', args: { tasks: [task('t1', 'Write the report, changed here')] } },
    );
    // For the last test: the file lists are read again after the merge, so they will hold it.
    writeFileSync(join(second, 'Notes/Big.md'), 'x'.repeat(11 * 1024 * 1024));
    await chooseFile(session, 'Merge backup', 'backup.json', backup);
    await waitFor('the conflict panel', async () =>
      (await session.execute(`return document.querySelector('[role="dialog"]').innerText`)).includes('1 merge conflict found'),
    );
    const panel = await session.execute(`return document.querySelector('[role="dialog"]').innerText`);
    assert.ok(panel.includes('0 note/file conflicts and 1 Board conflict.'), panel);
    for (const rule of ['Keep current versions', 'Use backup versions', 'Keep both']) assert.ok(panel.includes(rule), rule);
    await screenshot(session, 'desktop-settings-conflict.png');

    await press(session, 'Keep both');
    await shown(session, 'Backup imported with 1 conflict resolved.');
    const board = JSON.parse(readFileSync(join(second, '.harrowmere/board.json'), 'utf8'));
    assert.deepEqual(board.tasks.map((t) => t.title).sort(), ['Write the report (imported)', 'Write the report, changed here']);
  });

  it('gives a plain message instead of a backup over 10 MB', async () => {
    const before = readdirSync(dirs.downloads).length;
    await press(session, 'Download backup');
    const text = await shown(session, /^Backup not downloaded/);
    assert.match(text, /Copy the Workspace folder instead/);
    assert.equal(readdirSync(dirs.downloads).length, before);
  });
});
