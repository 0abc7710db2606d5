// The Notes view on the real program, typed for real: a Ctrl+T draft is named, renamed and
// removed, the Calendar opens another day, non-ASCII text reaches the disk, Ctrl+Z undoes, and
// quitting right after typing in two tabs keeps both.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { isRunning, launchOnWorkspace, programPid, screenshot, waitFor } from './harness.mjs';

const pad = (n) => String(n).padStart(2, '0');
const dateKey = (day) => `${day.getFullYear()}-${pad(day.getMonth() + 1)}-${pad(day.getDate())}`;
const dailyPath = (date) => `Daily/${date.slice(0, 4)}/${date.slice(5, 7)}/${date}.md`;
const todayPath = () => dailyPath(dateKey(new Date()));

describe('notes on the real program', () => {
  let program;
  let dirs;
  let session;
  let input;
  let folder;
  const read = (relative) => (existsSync(join(folder, relative)) ? readFileSync(join(folder, relative), 'utf8') : null);
  const editorValue = () => session.execute(`return document.querySelector('textarea.note-input').value`);
  const tabs = () => session.execute(`return [...document.querySelectorAll('[role="tab"]')].map((tab) => tab.textContent)`);
  const notice = () => session.execute(`return document.querySelector('[role="status"]')?.textContent ?? null`);
  const nameField = 'input[aria-label="Note filename"]';
  // The field takes the focus a moment after it shows; keys sent before that go to the text.
  const fieldOpen = () => session.execute(`return document.activeElement?.matches(arguments[0]) === true`, nameField);

  before(async () => {
    program = await launchOnWorkspace({ files: { 'Plan.md': 'Plan\n' }, ready: 'textarea.note-input' });
    ({ dirs, session, input, workspace: folder } = program);
  });

  after(() => program?.stop());

  it('names a Ctrl+T draft with F2, renames and removes it, and opens another day from the Calendar', async () => {
    await input.key('ctrl+t');
    await waitFor('the draft', async () => (await tabs()).includes('Untitled'));
    await input.click('textarea.note-input');
    await input.type('Entwurf – ünïcödé');
    await input.key('F2');
    await waitFor('the name field', fieldOpen);
    await input.type('Überlegungen');
    await input.key('Return');
    await waitFor('the named note on disk', () => read('Notes/Überlegungen.md') === 'Entwurf – ünïcödé');
    await waitFor('the named tab', async () => (await tabs()).includes('Überlegungen') && (await notice()) === 'Note renamed.');

    await input.click({ text: 'Rename' });
    await waitFor('the name field', fieldOpen);
    await input.key('ctrl+a');
    await input.type('Gedanken');
    await input.key('Return');
    await waitFor('the renamed note', () => read('Notes/Gedanken.md') === 'Entwurf – ünïcödé' && read('Notes/Überlegungen.md') === null);

    await input.click({ text: 'Remove' });
    await input.answerDialog('Return');
    await waitFor('the removal notice', async () => (await notice())?.startsWith('Note moved to recovery: .harrowmere/recovery/Gedanken.md'));
    assert.equal(read('Notes/Gedanken.md'), null);
    assert.deepEqual(await tabs(), ['Today']);

    // Another day of this month: its note opens in a tab of its own, and closes again.
    const today = new Date();
    const other = dateKey(new Date(today.getFullYear(), today.getMonth(), today.getDate() === 1 ? 2 : 1));
    const calendar = 'aside[aria-label="Calendar pane"]';
    if (!(await session.execute(`return document.querySelector(arguments[0]) !== null`, calendar))) await input.click({ text: 'Calendar' });
    await input.click(`${calendar} button[aria-label="${other}"]`);
    await waitFor('the other day', () => session.execute(`return document.querySelector('header h1')?.textContent === arguments[0]`, dailyPath(other)));
    assert.equal((await tabs()).length, 2);
    await input.click('[role="tablist"] > div:last-of-type button[title="Close tab"]');
    await waitFor('only Today', async () => (await tabs()).length === 1);
    assert.equal(read(dailyPath(other)), null);
  });

  it("types into today's note, undoes with Ctrl+Z, and keeps two tabs' last typing on quit", async () => {
    const tabs = await session.execute(`return [...document.querySelectorAll('[role="tab"]')].map((tab) => tab.textContent)`);
    assert.deepEqual(tabs, ['Today']);
    await input.click('textarea.note-input');
    await input.type('Grüße 日本語');
    await waitFor('the Daily note on disk', () => read(todayPath()) === 'Grüße 日本語', 4000);
    // The tree then shows it and its folders above Plan.md, which a click below aims at.
    await waitFor("today's note in the tree", () => session.execute('return document.querySelector(arguments[0]) !== null', `[role="treeitem"][title="${todayPath()}"]`));

    await input.key('ctrl+z');
    await waitFor('the undone text', async () => (await editorValue()) !== 'Grüße 日本語');
    const undone = await editorValue();
    await waitFor('the undone text on disk', () => read(todayPath()) === undone, 4000);

    await screenshot(session, 'notes-desktop-dark.png');

    // Typing in two tabs, then quitting before either autosave has run.
    await input.type(' eins');
    await input.click('[role="treeitem"][title="Plan.md"]');
    await waitFor('the Plan tab', () => session.execute(`return document.querySelector('textarea.note-input')?.value === 'Plan\\n'`));
    await input.click('textarea.note-input');
    await input.key('ctrl+End');
    await input.type('zwei');
    // The keys have reached the page; no autosave has run yet.
    await waitFor('the typed text in the page', async () => (await editorValue()) === 'Plan\nzwei');
    const pid = programPid(dirs);
    process.kill(pid, 'SIGTERM');
    await waitFor('the program to end', () => !isRunning(pid), 15000);
    assert.equal(read(todayPath()), `${undone} eins`);
    assert.equal(read('Plan.md'), 'Plan\nzwei');
  });
});
