// Restores and the Settings dialog on the real program with real input: open tabs learn what a
// replace from a backup changed, the dialog keeps its controls where the pointer found them,
// and its path field names the Workspace that is open.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { writeFiles } from '../support/home.mjs';
import {
  driverCommands,
  isRunning,
  launchOnWorkspace,
  makeHome,
  pageSettled,
  programPid,
  screenshot,
  typeIntoPicker,
  waitFor,
} from './harness.mjs';

const localDate = () => {
  const now = new Date();
  return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-${String(now.getDate()).padStart(2, '0')}`;
};

const rectOf = (session, script, ...args) =>
  session.execute(
    `const el = (${script})(...arguments);
     if (!el) return null;
     const r = el.getBoundingClientRect();
     return { x: r.left + r.width / 2, y: r.top + r.height / 2, top: r.top };`,
    ...args,
  );
// The user scrolls the sections until the control is in sight, then points at it.
const inSight = (session, script, ...args) =>
  session
    .execute(`(${script})(...arguments)?.scrollIntoView({ block: 'nearest' })`, ...args)
    .then(() => rectOf(session, script, ...args));
const buttonStarting = `(text) => [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.innerText.trim().startsWith(text))`;
const messageLine = (session) => session.execute(`return document.querySelector('[role="dialog"] [role="status"]')?.textContent ?? null`);
const shown = (session, text) => waitFor(`the message ${text}`, async () => (await messageLine(session)) === text, 30000);

// The chooser is the file input's; the chosen file is handed to it as the chooser would.
async function replaceFrom(program, backup) {
  const { input, session } = program;
  await session.execute(
    `const input = document.querySelector('[data-testid="backup-file-input"]');
     input.click = () => {};
     const files = new DataTransfer();
     files.items.add(new File([arguments[0]], 'backup.json', { type: 'application/json' }));
     window.__chosen = files.files;`,
    backup,
  );
  await input.click(await inSight(session, buttonStarting, 'Replace from backup'));
  await session.execute(
    `const input = document.querySelector('[data-testid="backup-file-input"]');
     input.files = window.__chosen;
     input.dispatchEvent(new Event('change', { bubbles: true }));`,
  );
  await input.answerDialog('Return');
}

async function openSettings(program) {
  await program.input.click({ text: 'Settings' });
  await waitFor('the dialog', () => program.session.execute(`return document.getElementById('settings-title') !== null`));
  // Measured once it has come to rest: it fades in from a little lower.
  await waitFor('the dialog at rest', () => program.session.execute(`return document.querySelector('[role="dialog"]').getAnimations().length === 0`));
}

describe('a replace from a backup with notes open', () => {
  const today = localDate();
  const todayFile = `Daily/${today.slice(0, 4)}/${today.slice(5, 7)}/${today}.md`;
  let program;
  let backup;
  let backupData;
  // The restore of a note named Held.md waits at its write while this file is there.
  const gateFolder = mkdtempSync(join(tmpdir(), 'harrowmere-hold-'));
  const gate = join(gateFolder, 'held');
  writeFileSync(gate, '');

  before(async () => {
    // The backup: another Workspace with today's note and Plan.md in other words, and no Gone.md.
    const maker = makeHome();
    try {
      const source = join(maker.home, 'Source');
      mkdirSync(source, { recursive: true });
      const [, , snapshot] = driverCommands(
        maker,
        { cmd: 'activate_workspace', args: { path: source, allowNonEmpty: true } },
        { cmd: 'save_daily_note', args: { date: today, content: 'Today, as restored.', expectedRevision: null, force: false } },
        { cmd: 'load_workspace_snapshot', args: {} },
      );
      backupData = snapshot.data;
      backup = JSON.stringify({ format: 'vexo-daily-backup', exportedAt: new Date().toISOString(), data: snapshot.data, files: { 'Plan.md': 'Plan, as restored.' } });
    } finally {
      await maker.remove();
    }
    program = await launchOnWorkspace({
      files: { 'Plan.md': 'Plan before.', 'Gone.md': 'Gone before.' },
      commands: [{ cmd: 'save_daily_note', args: { date: today, content: 'Today before.', expectedRevision: null, force: false } }],
      ready: 'textarea.note-input',
      env: { HARROWMERE_FAULT: 'rename:1:HOLD:/Held.md', HARROWMERE_FAULT_HOLD: gate },
    });
  });

  after(async () => {
    rmSync(gateFolder, { recursive: true, force: true });
    await program?.stop();
  });

  const editorText = () => program.session.execute(`return document.querySelector('textarea.note-input').value`);
  const dialogNamed = (name) => program.session.execute(`return document.querySelector('[role="dialog"][aria-label="' + arguments[0] + '"]') !== null`, name);

  it('brings every open tab up to date, and the next keys go on from the restored text', async () => {
    const { input, session, workspace } = program;
    for (const path of ['Gone.md', 'Plan.md']) {
      await input.click(`button[title="${path}"]`);
      await waitFor(`the tab of ${path}`, () => session.execute(`return [...document.querySelectorAll('[role="tab"]')].some((t) => t.textContent.startsWith(arguments[0]))`, path.replace('.md', '')));
    }
    await input.click({ text: 'Today' });
    await waitFor('today before', async () => (await editorText()) === 'Today before.');

    await openSettings(program);
    await replaceFrom(program, backup);
    await shown(session, 'Backup restored.');
    assert.equal(readFileSync(join(workspace, 'Plan.md'), 'utf8'), 'Plan, as restored.');
    await input.key('Escape');
    await waitFor('the dialog closed', async () => !(await session.execute(`return document.getElementById('settings-title') !== null`)));

    await waitFor('the Daily tab restored', async () => (await editorText()) === 'Today, as restored.');
    await input.click({ text: 'Plan' });
    await waitFor('the note restored', async () => (await editorText()) === 'Plan, as restored.');
    // Its tab is marked now; it is found by the name it starts with.
    await input.click(await rectOf(session, `(name) => [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.startsWith(name))`, 'Gone'));
    // Told as what happened to it: nothing outside removed it.
    const moved = 'Replace from backup moved this note to the recovery folder.';
    await waitFor('the removal shown', () => dialogNamed(moved));

    await input.click({ text: 'Close note' });
    await waitFor('the tab closed', async () => !(await dialogNamed(moved)));
    await input.click({ text: 'Today' });
    await waitFor('the Daily tab', async () => (await editorText()) === 'Today, as restored.');
    await input.click('textarea.note-input');
    await input.key('ctrl+End');
    await input.type(' Grüße');
    await waitFor('the typing saved after the restored text', () => readFileSync(join(workspace, todayFile), 'utf8') === 'Today, as restored. Grüße');
    assert.equal(await dialogNamed('This file changed outside Harrowmere.'), false);
  });

  // Ends the program: the last of this group.
  it('stays usable while a long restore runs, and a close waits for the whole restore', async () => {
    const { input, session, workspace, dirs } = program;
    const files = { 'Held.md': 'Held, as restored.', 'Plan.md': 'Plan, as restored.' };
    for (let n = 0; n < 150; n++) files[`Many/Note ${String(n).padStart(3, '0')}.md`] = `Note ${n}: ${'Grüße, 日本語. '.repeat(400)}`;
    const large = JSON.stringify({ format: 'vexo-daily-backup', exportedAt: new Date().toISOString(), data: backupData, files });
    await openSettings(program);
    await replaceFrom(program, large);
    // Its note files wait at Held.md, the first of them.
    await shown(session, 'Restoring the backup…');
    assert.equal(await session.execute(`return (${buttonStarting})('Replace from backup').disabled`), true);
    await input.click('input[aria-label="Workspace name"]');
    await input.key('ctrl+a');
    await input.type('Grüße');
    await waitFor('the keys in the field', () => session.execute(`return document.querySelector('input[aria-label="Workspace name"]').value === 'Grüße'`));

    const pid = programPid(dirs);
    const waits = () => session.execute(`return document.querySelector('[data-settings-answers]').innerText.includes('Harrowmere closes once this has finished.')`);
    // The toolkit now and then drops a close request; it is sent again, as a user would click again.
    for (let attempt = 1; ; attempt++) {
      input.closeWindow();
      try {
        await waitFor('the close to wait for the restore', waits, 4000);
        break;
      } catch (error) {
        if (attempt >= 5) throw error;
      }
    }
    assert.equal(await messageLine(session), 'Restoring the backup…');
    await screenshot(session, 'desktop-restore-under-way.png');
    rmSync(gate);
    await waitFor('the program to end once the restore has', () => !isRunning(pid), 60000);

    assert.equal(readFileSync(join(workspace, 'Held.md'), 'utf8'), 'Held, as restored.');
    const many = readdirSync(join(workspace, 'Many')).sort();
    assert.equal(many.length, 150);
    for (const name of many) assert.equal(readFileSync(join(workspace, 'Many', name), 'utf8'), files[`Many/${name}`]);
    assert.equal(readFileSync(join(workspace, todayFile), 'utf8'), 'Today, as restored.');
    // What the restore replaced is kept.
    const recovery = join(workspace, '.harrowmere', 'recovery');
    assert.ok(
      readdirSync(recovery).some((name) => readFileSync(join(recovery, name), 'utf8') === 'Today, as restored. Grüße'),
      readdirSync(recovery).join(', '),
    );
  });
});

describe('the Settings dialog under the pointer', () => {
  let program;
  let vault;

  before(async () => {
    program = await launchOnWorkspace({ files: { 'Plan.md': 'Plan.' }, ready: 'aside[aria-label="Sidebar"]' });
    vault = join(program.dirs.home, 'Vault');
    writeFiles(vault, { 'Existing.md': 'Someone else’s note.' });
  });

  after(async () => {
    await program?.stop();
  });

  const pressed = (label) =>
    program.session.execute(`return [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.innerText.trim() === arguments[0])?.getAttribute('aria-pressed')`, label);
  const bodyScroll = () => program.session.execute(`return document.querySelector('[data-settings-body]').scrollTop`);

  it('keeps every control where it was when a message appears, and does not scroll by itself', async () => {
    const { input, session } = program;
    await openSettings(program);
    // The user has scrolled the sections a little.
    await session.execute(`document.querySelector('[data-settings-body]').scrollTop = 120`);
    const scrolled = await bodyScroll();
    const dots = await rectOf(session, buttonStarting, 'Dots');
    const paper = await rectOf(session, buttonStarting, 'Paper');
    await input.click(paper);
    await shown(session, 'Paper selected.');
    await screenshot(session, 'desktop-settings-message-light.png');
    assert.equal(await bodyScroll(), scrolled);
    assert.deepEqual(await rectOf(session, buttonStarting, 'Dots'), dots);
    // The next click, aimed where Dots was, lands on Dots.
    await input.click(dots);
    await waitFor('Dots chosen', async () => (await pressed('Dots')) === 'true');
    assert.equal(await pressed('Lines'), 'false');
    await input.click(await rectOf(session, buttonStarting, 'Midnight'));
    await shown(session, 'Midnight selected.');
    await screenshot(session, 'desktop-settings-message-dark.png');
  });

  it('shows the open Workspace in the path field after a chosen folder was not opened', async () => {
    const { input, session, workspace } = program;
    const pathField = () => session.execute(`return document.getElementById('settings-workspace-path').value`);
    assert.equal(await pathField(), workspace);
    await input.click(await inSight(session, buttonStarting, 'Choose / Change Workspace'));
    const picker = await waitFor('the folder picker', () => input.visibleWindows().find((w) => w !== input.window));
    typeIntoPicker(program.dirs, picker, vault);
    // The question follows the picker at once, so the window is not given the focus between them.
    for (let attempt = 1; input.visibleWindows().includes(picker); attempt++) {
      input.xdotool('windowfocus', '--sync', picker);
      input.xdotool('key', '--clearmodifiers', 'Return');
      try {
        await waitFor('the picker to close', () => !input.visibleWindows().includes(picker), 2500);
      } catch (error) {
        if (attempt >= 4) throw error;
      }
    }
    // "This folder already contains files …": Cancel.
    await input.answerDialog('Escape');
    await waitFor('the field back on the open Workspace', async () => (await pathField()) === workspace);
    // Nothing the page still had on its way changes it afterwards.
    await pageSettled(session);
    assert.equal(await pathField(), workspace);
    const text = await session.execute(`return document.querySelector('[role="dialog"]').innerText`);
    assert.ok(!text.includes(vault), text);
  });
});
