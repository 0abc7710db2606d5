// Open notes moved from outside in the real program, with real keys: a clean note moved to
// another folder, and a note with unsaved words whose folder is renamed. Each tab is paused as
// removed, nothing is written at the old path while the user has not chosen, and "Recreate
// file" writes the words there when the user does. A note deleted and written back a moment
// later (a checkout, a sync) was never removed: the keys typed meanwhile stay in it; and a tab
// paused as removed goes on by itself once its note is back.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { launchOnWorkspace, savesSettled, waitFor } from './harness.mjs';

const pad = (n) => String(n).padStart(2, '0');
const today = new Date();
const todayPath = `Daily/${today.getFullYear()}/${pad(today.getMonth() + 1)}/${today.getFullYear()}-${pad(today.getMonth() + 1)}-${pad(today.getDate())}.md`;

const editor = 'textarea.note-input';
const removed = '[role="dialog"][aria-label="This file was removed outside Harrowmere."]';

describe('open notes moved outside', () => {
  let program = null;
  after(async () => {
    await program?.stop().catch(() => {});
  });

  it('pauses the tab as removed and writes nothing at the old path until "Recreate file"', async () => {
    program = await launchOnWorkspace({ files: { 'Notes/Plan.md': 'Plan\n', 'Projects/Brief.md': 'Brief\n' }, ready: editor });
    const { input, session, workspace } = program;
    const shown = () => session.execute(`return document.querySelector('${editor}').value`);
    const dialogShown = () => session.execute(`return document.querySelector(arguments[0]) !== null`, removed);
    const open = async (folder, path, text) => {
      await input.click(`[role="treeitem"][title="${folder}"]`);
      await input.click(`[role="treeitem"][title="${path}"]`);
      await waitFor(path, async () => (await shown()) === text);
      await input.click(editor);
      await input.key('ctrl+End');
    };

    // A clean note moved to another folder, then one key.
    await open('Notes', 'Notes/Plan.md', 'Plan\n');
    mkdirSync(join(workspace, 'Archive'));
    renameSync(join(workspace, 'Notes/Plan.md'), join(workspace, 'Archive/Plan.md'));
    await waitFor('the removal', dialogShown);
    // The dialog holds the keys while it shows: the key is not taken, and writes nothing anywhere.
    await input.type('x');
    // A write at the old path would have come from an autosave the key started: it has had its answer.
    await savesSettled(session);
    assert.equal(existsSync(join(workspace, 'Notes/Plan.md')), false, 'the note came back at its old path');
    assert.equal(readFileSync(join(workspace, 'Archive/Plan.md'), 'utf8'), 'Plan\n');
    await input.click({ text: 'Recreate file' });
    await waitFor('the recreated note', () => existsSync(join(workspace, 'Notes/Plan.md')) && readFileSync(join(workspace, 'Notes/Plan.md'), 'utf8') === 'Plan\n');

    // Unsaved words in a note whose folder is renamed before they are saved.
    await open('Projects', 'Projects/Brief.md', 'Brief\n');
    await input.type('words');
    renameSync(join(workspace, 'Projects'), join(workspace, 'Projects 2025'));
    await waitFor('the removal', dialogShown);
    assert.equal((await shown()).endsWith('words'), true);
    // A write at the old path would have come from the autosave the words had started.
    await savesSettled(session);
    assert.equal(existsSync(join(workspace, 'Projects')), false, 'the old folder came back');
    assert.equal(readFileSync(join(workspace, 'Projects 2025/Brief.md'), 'utf8'), 'Brief\n');
    await input.click({ text: 'Recreate file' });
    await waitFor('the recreated note', () => existsSync(join(workspace, 'Projects/Brief.md')) && readFileSync(join(workspace, 'Projects/Brief.md'), 'utf8') === 'Brief\nwords');
  });

  it('keeps every key through a note deleted and written back, and a tab paused as removed goes on once its note is back', async () => {
    const { input, session, workspace, dirs } = program;
    const shown = () => session.execute(`return document.querySelector('${editor}').value`);
    const saved = () => session.execute(`return [...document.querySelectorAll('header span')].some((span) => span.textContent === 'Saved')`);
    const read = (path) => (existsSync(join(workspace, path)) ? readFileSync(join(workspace, path), 'utf8') : null);
    // Any dialog at all over the note, however briefly: it would have taken keys.
    await session.execute(`window.__dialogSeen = false;
      new MutationObserver(() => { if (document.querySelector('[role="dialog"]')) window.__dialogSeen = true; })
        .observe(document.body, { childList: true, subtree: true });`);

    // The note holds what our own last save wrote, so its return looks like our write.
    await input.click('[role="tab"][title="Notes/Plan.md"]');
    await waitFor('Notes/Plan.md', async () => (await shown()) === 'Plan\n');
    await input.click(editor);
    await input.key('ctrl+End');
    await input.type('a');
    await waitFor('the saved key', async () => read('Notes/Plan.md') === 'Plan\na' && (await saved()));

    // Steady keys while a tool deletes the note and writes the same bytes back, three times.
    const typed = Array.from({ length: 15 }, (_, i) => ` q${pad(i)}`).join('');
    const typing = spawn('xdotool', ['type', '--delay', '60', typed], { env: dirs.env, stdio: 'ignore' });
    const typingDone = new Promise((resolve, reject) => {
      typing.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`xdotool type ended with ${code}`))));
    });
    const file = join(workspace, 'Notes/Plan.md');
    const started = Date.now();
    // The schedule paces the tool as it runs; the pauses stand in for no event.
    for (const at of [500, 1500, 2500]) {
      await sleep(Math.max(0, at - (Date.now() - started)));
      const kept = readFileSync(file);
      rmSync(file);
      await sleep(100);
      writeFileSync(file, kept);
    }
    await typingDone;
    await waitFor('every key in the note', async () => (await shown()) === `Plan\na${typed}`, 20000).catch(async (error) => {
      const seen = await session.execute('return [window.__dialogSeen, document.querySelector(\'[role="dialog"]\')?.getAttribute(\'aria-label\') ?? null]');
      throw new Error(`${error.message}: the note holds ${JSON.stringify(await shown())}, the file ${JSON.stringify(read('Notes/Plan.md'))}, a dialog seen and shown: ${JSON.stringify(seen)}`);
    });
    assert.equal(await session.execute('return window.__dialogSeen'), false, 'a dialog stood over the note');
    await waitFor('the keys on disk', () => read('Notes/Plan.md') === `Plan\na${typed}`);

    // Today's note, removed for good: paused once the grace is over; written back, it goes on.
    await input.click('[role="tab"][title="' + todayPath + '"]');
    await waitFor("today's note", async () => (await shown()) === '');
    await input.click(editor);
    await input.type('Tag');
    await waitFor("today's note on disk", async () => read(todayPath) === 'Tag' && (await saved()));
    const day = join(workspace, todayPath);
    rmSync(day);
    const removedShown = () => session.execute(`return document.querySelector(arguments[0]) !== null`, removed);
    await waitFor('the removal', removedShown);
    writeFileSync(day, 'Tag');
    await waitFor('the tab going on', async () => !(await removedShown()));
    await input.click(editor);
    await input.key('ctrl+End');
    await input.type(' zwei');
    await waitFor('the typing after the return on disk', () => read(todayPath) === 'Tag zwei');
  });
});
