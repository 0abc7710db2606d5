// Closing the real program while notes hold text that is not on disk. A close request (as a
// window manager sends it) leaves the window open and asks, naming those notes; a termination
// signal cannot ask and keeps each such text in a recovery copy. The disk is checked after.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, it } from 'node:test';

import { unsavedCopies } from '../support/home.mjs';
import { conflictWithOutside, isRunning, launchOnWorkspace, programPid, waitFor } from './harness.mjs';

const editor = 'textarea.note-input';
const dialogNamed = (name) => `[role="dialog"][aria-label="${name}"]`;
const unsavedDialog = dialogNamed('Some notes are not saved');

describe('closing with text that is not on disk', () => {
  // One program per display: each test ends its own before the next starts.
  let program = null;
  const stop = async () => {
    await program?.stop();
    program = null;
  };
  afterEach(stop);

  async function launch(options) {
    program = await launchOnWorkspace({ ready: editor, ...options });
    const { session } = program;
    return {
      ...program,
      value: () => session.execute('return document.querySelector(arguments[0]).value', editor),
      shown: (selector) => session.execute('return document.querySelector(arguments[0]) !== null', selector),
      listed: () =>
        session.execute(
          'return [...document.querySelectorAll(arguments[0] + " li")].map((item) => item.textContent)',
          unsavedDialog,
        ),
      label: (text) =>
        session.execute('return [...document.querySelectorAll("header span")].some((span) => span.textContent === arguments[0])', text),
    };
  }

  // Now and then the toolkit never turns the message into a close request (the program's own
  // close handling is not reached at all); it is sent again, as a user would click again. A
  // window that closed instead fails the wait.
  async function askToClose(app) {
    for (let attempt = 1; ; attempt++) {
      app.input.closeWindow();
      try {
        await waitFor('the question', () => app.shown(unsavedDialog), 4000);
        return;
      } catch (error) {
        if (attempt >= 5) throw error;
      }
    }
  }

  // The process may be gone between looking for it and reading its state.
  const ended = (pid) => {
    try {
      return !isRunning(pid);
    } catch {
      return true;
    }
  };

  async function openNote(app, name) {
    await app.input.click(`[role="treeitem"][title="${name}"]`);
    await waitFor(`${name} in the editor`, async () => (await app.value()) === `${name.replace('.md', '')}\n`);
    await app.input.click(editor);
    await app.input.key('ctrl+End');
  }

  it('asks, naming the notes; keeping on editing keeps every word, and only "Close anyway" lets them go', async () => {
    const app = await launch({ files: { 'Plan.md': 'Plan\n' } });
    const { input, workspace, dirs } = app;
    await input.key('ctrl+t');
    await waitFor('the draft', () =>
      app.session.execute('return [...document.querySelectorAll(\'[role="tab"]\')].some((tab) => tab.textContent.startsWith("Untitled"))'),
    );
    await input.click(editor);
    await input.type('Entwurf ünï');
    await waitFor('the typed draft', async () => (await app.value()) === 'Entwurf ünï');

    await askToClose(app);
    assert.deepEqual(await app.listed(), ['Untitled draft']);
    // Keep editing is the default: Return keeps the window and the words.
    await input.key('Return');
    await waitFor('the question to go', async () => !(await app.shown(unsavedDialog)));
    await waitFor('the keys back in the note', () => app.session.execute('return document.activeElement?.matches(arguments[0]) === true', editor));
    await input.type(' mehr');
    await waitFor('more typing', async () => (await app.value()) === 'Entwurf ünï mehr');
    assert.ok(isRunning(programPid(dirs)));

    await askToClose(app);
    const pid = programPid(dirs);
    // The window goes with the click, so the page may not be there to confirm that it saw it.
    const clicked = await input.click({ text: 'Close anyway' }).then(() => null, (error) => error);
    await waitFor('the program to end', () => ended(pid), 15000).catch((error) => {
      throw clicked ?? error;
    });
    // The user let the draft go: nothing was written for it.
    assert.deepEqual(unsavedCopies(workspace), {});
    assert.deepEqual(readdirSync(workspace).filter((name) => !name.startsWith('.') && name !== 'Daily'), ['Plan.md']);
  });

  it('told to end, keeps a draft, a conflict, a removed note and a failed save in recovery, and saves the rest', async () => {
    const files = { 'Plan.md': 'Plan\n', 'Gone.md': 'Gone\n', 'Full.md': 'Full\n', 'Fine.md': 'Fine\n' };
    // Every swap onto Full.md fails, as on a full or failing disk.
    const app = await launch({ files, env: { HARROWMERE_FAULT: 'exchange:1+:EIO:/Full.md' } });
    const { input, workspace, dirs } = app;
    const read = (name) => (existsSync(join(workspace, name)) ? readFileSync(join(workspace, name), 'utf8') : null);

    await openNote(app, 'Plan.md');
    const plan = await conflictWithOutside(app, join(workspace, 'Plan.md'), ' mine', 'theirs');
    await waitFor('the conflicted tab marked unsaved', () => app.label('Not saved'));

    await input.key('ctrl+t');
    await waitFor('the draft', async () => !(await app.shown('[role="dialog"]')));
    await input.click(editor);
    await input.type('draft words');

    await openNote(app, 'Full.md');
    await input.type(' full');
    await waitFor('the failed save', () => app.label('Save failed'));

    await openNote(app, 'Fine.md');
    await input.type(' fine');

    // Removed before the keys come, which then can never be saved: keys that came first could
    // be saved before the removal on a busy machine.
    await openNote(app, 'Gone.md');
    rmSync(join(workspace, 'Gone.md'));
    const removal = dialogNamed('This file was removed outside Harrowmere.');
    await waitFor('the removal', () => app.shown(removal));
    await input.key('Escape');
    await waitFor('the question put away', async () => !(await app.shown(removal)));
    await input.click(editor);
    await input.key('ctrl+End');
    await input.type(' gone');
    await waitFor('the last keys in the page', async () => (await app.value()) === 'Gone\n gone');

    const pid = programPid(dirs);
    process.kill(pid, 'SIGTERM');
    await waitFor('the program to end', () => ended(pid), 20000);
    assert.deepEqual(unsavedCopies(workspace), {
      'Untitled.md': 'draft words',
      'Plan.md': plan.note,
      'Full.md': 'Full\n full',
      'Gone.md': 'Gone\n gone',
    });
    assert.equal(read('Fine.md'), 'Fine\n fine');
    assert.equal(read('Plan.md'), plan.file);
    assert.equal(read('Full.md'), 'Full\n');
    assert.equal(read('Gone.md'), null);
  });
});
