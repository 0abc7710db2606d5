// Words that no save can take, in the real program with real keys: a Daily note made outside
// before its first save, a tab turned read-only under the user's typing, a full Workspace disk
// when the program is told to end, line ends, a save tried again once the disk takes it, and the
// conflict dialog holding the keyboard. The disk is checked afterwards.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { afterEach, describe, it } from 'node:test';

import { unsavedCopiesIn, writeFiles } from '../support/home.mjs';
import { RealInput } from '../support/real-input.mjs';
import { driverCommands, driverFor, isRunning, makeHome, programPid, waitFor } from './harness.mjs';

const editor = 'textarea.note-input';
const dialogNamed = (name) => `[role="dialog"][aria-label="${name}"]`;
const changedDialog = dialogNamed('This file changed outside Harrowmere.');
const pad = (n) => String(n).padStart(2, '0');
const today = () => {
  const day = new Date();
  return `${day.getFullYear()}-${pad(day.getMonth() + 1)}-${pad(day.getDate())}`;
};
const dailyPath = (date) => `Daily/${date.slice(0, 4)}/${date.slice(5, 7)}/${date}.md`;
// A loaded machine can take its time over a save and a change report.
const slow = 30000;

// The process may be gone between looking for it and reading its state.
const ended = (pid) => {
  try {
    return !isRunning(pid);
  } catch {
    return true;
  }
};

describe('text no save can take, in the real program', () => {
  // One program per display: each test ends its own before the next starts.
  let program = null;
  afterEach(async () => {
    await program?.stop();
    program = null;
  });

  /**
   * The real program on a Workspace the driver has activated; `programEnv` (given the Workspace's
   * path) is the program's alone: a fault aimed at the Workspace must not stop its activation.
   */
  async function launch({ files = {}, programEnv = () => ({}) } = {}) {
    const dirs = makeHome();
    const workspace = join(dirs.home, 'Journal');
    program = { dirs, workspace, wd: null, session: null, input: null };
    program.stop = async () => {
      await program.session?.close();
      await program.wd?.stop();
      await dirs.remove();
    };
    mkdirSync(workspace, { recursive: true });
    writeFiles(workspace, files);
    driverCommands(dirs, { cmd: 'activate_workspace', args: { path: workspace, allowNonEmpty: true } });
    Object.assign(dirs.env, programEnv(workspace));
    program.wd = await driverFor(dirs);
    program.session = await program.wd.launch();
    const { session } = program;
    await waitFor('the editor', () => session.execute('return document.querySelector(arguments[0]) !== null', editor), slow);
    program.input = await RealInput.attach(session, dirs);
    const read = (relative) => (existsSync(join(workspace, relative)) ? readFileSync(join(workspace, relative), 'utf8') : null);
    return {
      ...program,
      read,
      recovery: join(workspace, '.harrowmere', 'recovery'),
      value: () => session.execute('return document.querySelector(arguments[0]).value', editor),
      shown: (selector) => session.execute('return document.querySelector(arguments[0]) !== null', selector),
      // The Notes view's notice bar (the Board keeps a status region of its own).
      notice: () => session.execute('return document.querySelector(\'section[aria-label="Notes"] [role="status"]\')?.textContent ?? null'),
      label: (text) =>
        session.execute('return [...document.querySelectorAll("header span")].some((span) => span.textContent === arguments[0])', text),
      focusIn: (selector) => session.execute('return document.activeElement?.matches(arguments[0]) === true', selector),
    };
  }

  async function openNote(app, name, text) {
    await app.input.click(`[role="treeitem"][title="${name}"]`);
    await waitFor(`${name} in the editor`, async () => (await app.value()) === text, slow);
    await app.input.click(editor);
    await app.input.key('ctrl+End');
  }

  /** Types `text` and, once the page holds its first `after` characters, runs `meanwhile`. */
  async function typeWhile(app, start, text, after, meanwhile) {
    const typing = app.input.type(text);
    await waitFor('the first keys', async () => (await app.value()).startsWith(start + text.slice(0, after)), slow);
    meanwhile();
    await typing;
  }

  async function terminate(app) {
    const pid = programPid(app.dirs);
    process.kill(pid, 'SIGTERM');
    await waitFor('the program to end', () => ended(pid), slow);
  }

  it('a Daily note made outside before the first save is a conflict, and both texts are kept', async () => {
    const app = await launch();
    const path = dailyPath(today());
    await app.input.click(editor);
    await app.input.type('mine, typed first');
    // Another program (a sync tool) makes the day's note before the first save is out.
    mkdirSync(dirname(join(app.workspace, path)), { recursive: true });
    writeFileSync(join(app.workspace, path), 'from the sync tool');
    await waitFor('the conflict', () => app.shown(changedDialog), slow);
    assert.equal(app.read(path), 'from the sync tool');
    assert.equal(await app.value(), 'mine, typed first');
    await waitFor('the typed text kept', () => unsavedCopiesIn(app.recovery)[`${today()}.md`] === 'mine, typed first', slow);

    await app.input.click({ text: 'Save current version as a copy' });
    await waitFor('the copy', () => app.read(path.replace('.md', ' (copy).md')) === 'mine, typed first', slow);
    assert.equal(app.read(path), 'from the sync tool');
    // Both texts are in notes: the recovery copy is no longer needed.
    await waitFor('the recovery copy to go', () => Object.keys(unsavedCopiesIn(app.recovery)).length === 0, slow);
  });

  it('typing into a tab turned read-only: told why keys are refused, asked at close, and kept when told to end', async () => {
    const app = await launch({ files: { 'Plan.md': 'Plan\n' } });
    await openNote(app, 'Plan.md', 'Plan\n');
    // Mid-typing, another program rewrites the note with a byte-order mark.
    await typeWhile(app, 'Plan\n', ' mine and more words typed on', 4, () => writeFileSync(join(app.workspace, 'Plan.md'), '\uFEFFtheirs, marked'));
    await waitFor('the conflict', () => app.shown(changedDialog), slow);
    const typed = await app.value();
    assert.ok(typed.startsWith('Plan\n mine'), typed);
    await waitFor('the typed text kept', () => unsavedCopiesIn(app.recovery)['Plan.md'] === typed, slow);

    await app.input.key('Escape');
    await waitFor('the keys back in the note', () => app.focusIn(editor), slow);
    await app.input.type('x');
    await waitFor('the reason keys are not taken', async () => (await app.notice())?.includes('What you type here is not taken.'), slow);
    assert.equal(await app.value(), typed);

    // A close asks, naming the note; keeping on editing is the default.
    for (let attempt = 1; ; attempt++) {
      app.input.closeWindow();
      try {
        await waitFor('the question', () => app.shown(dialogNamed('Some notes are not saved')), 4000);
        break;
      } catch (error) {
        if (attempt >= 5) throw error;
      }
    }
    assert.deepEqual(
      await app.session.execute('return [...document.querySelectorAll(\'[role="dialog"] li\')].map((item) => item.textContent)'),
      ['Plan.md'],
    );
    await app.input.key('Return');
    await waitFor('the question to go', async () => !(await app.shown(dialogNamed('Some notes are not saved'))), slow);

    // A clean-up tool removes the recovery folder: the copy is back under its own name, the one
    // the tab names.
    const [copy] = readdirSync(app.recovery).filter((name) => name.startsWith('Plan.md.unsaved.'));
    rmSync(app.recovery, { recursive: true, force: true });
    await waitFor('the copy written again', () => unsavedCopiesIn(app.recovery)['Plan.md'] === typed, slow);
    assert.ok(existsSync(join(app.recovery, copy)), readdirSync(app.recovery).join(', '));
    assert.ok((await app.notice()).includes(`your text is kept in .harrowmere/recovery/${copy}.`), await app.notice());
    // Removed again right before the program is told to end.
    rmSync(join(app.recovery, copy));
    await terminate(app);
    assert.deepEqual(unsavedCopiesIn(app.recovery), { 'Plan.md': typed });
    assert.equal(app.read('Plan.md'), '\uFEFFtheirs, marked');
  });

  it('told to end with the Workspace disk full, the text is in the program\'s data folder, and the tab said where', async () => {
    const app = await launch({
      files: { 'Plan.md': 'Plan\n' },
      programEnv: (workspace) => ({ HARROWMERE_FAULT: `write:1+:ENOSPC:${workspace}/` }),
    });
    const dataRecovery = join(app.dirs.data, 'org.harrowmere.app', 'recovery');
    await openNote(app, 'Plan.md', 'Plan\n');
    await app.input.type(' no room');
    await waitFor('the failed save', () => app.label('Save failed'), slow);
    await waitFor('where the text is kept', async () => (await app.notice())?.includes(`kept in ${dataRecovery}/Plan.md.unsaved.`), slow);

    await terminate(app);
    assert.deepEqual(unsavedCopiesIn(dataRecovery), { 'Plan.md': 'Plan\n no room' });
    assert.deepEqual(unsavedCopiesIn(app.recovery), {});
    assert.equal(app.read('Plan.md'), 'Plan\n');
  });

  it('told to end with text it can keep nowhere, the program stays and says so until the user lets it go', async () => {
    // Writes fail in the Workspace, and so do flushes in the program's own data folder.
    const app = await launch({
      files: { 'Plan.md': 'Plan\n' },
      programEnv: (workspace) => ({ HARROWMERE_FAULT: `write:1+:ENOSPC:${workspace}/,flush:1+:ENOSPC:${join(dirname(workspace), 'data')}/` }),
    });
    await openNote(app, 'Plan.md', 'Plan\n');
    await app.input.type(' nowhere');
    await waitFor('the tab to say the text is not kept', async () => (await app.notice())?.includes('Your text is not kept anywhere else:'), slow);

    const pid = programPid(app.dirs);
    process.kill(pid, 'SIGTERM');
    const told = dialogNamed('Harrowmere was asked to end, but some text could not be kept');
    await waitFor('the window to say so', () => app.shown(told), slow);
    assert.ok(isRunning(pid));
    assert.equal(await app.value(), 'Plan\n nowhere');

    const clicked = await app.input.click({ text: 'Close anyway' }).then(() => null, (error) => error);
    await waitFor('the program to end', () => ended(pid), slow).catch((error) => {
      throw clicked ?? error;
    });
    assert.equal(app.read('Plan.md'), 'Plan\n');
  });

  it('a note keeps its CRLF or CR line ends', async () => {
    const app = await launch({ files: { 'Windows.md': 'one\r\ntwo\r\n', 'Classic.md': 'one\rtwo\r' } });
    await openNote(app, 'Windows.md', 'one\ntwo\n');
    await app.input.type('three');
    await waitFor('the CRLF note saved', () => app.read('Windows.md') === 'one\r\ntwo\r\nthree', slow);
    await openNote(app, 'Classic.md', 'one\ntwo\n');
    await app.input.key('Return');
    await app.input.type('three');
    await waitFor('the CR note saved', () => app.read('Classic.md') === 'one\rtwo\r\rthree', slow);
  });

  it('a failed save is tried again without a key once the disk takes it, and "Save failed" goes', async () => {
    // The first swap onto the note fails, as on a disk full for a moment.
    const app = await launch({ files: { 'Retry.md': 'Retry\n' }, programEnv: () => ({ HARROWMERE_FAULT: 'exchange:1:ENOSPC:/Retry.md' }) });
    await openNote(app, 'Retry.md', 'Retry\n');
    await app.input.type(' again');
    await waitFor('the note saved', () => app.read('Retry.md') === 'Retry\n again', slow);
    await waitFor('the tab saved', () => app.label('Saved'), slow);
    // The first try did fail: its text is in recovery from the failed swap.
    assert.ok(readdirSync(app.recovery).some((name) => name.startsWith('Retry.md.failed-')));
    assert.deepEqual(unsavedCopiesIn(app.recovery), {});
    assert.equal(await app.notice(), null);
  });

  it('the conflict dialog takes the keyboard: keys typed on go nowhere behind it', async () => {
    const app = await launch({ files: { 'Plan.md': 'Plan\n' } });
    await openNote(app, 'Plan.md', 'Plan\n');
    await typeWhile(app, 'Plan\n', 'abcdefghijklmnopqrstuvwxyzabcdefghijklmnop', 3, () => writeFileSync(join(app.workspace, 'Plan.md'), 'theirs'));
    await waitFor('the conflict', () => app.shown(changedDialog), slow);
    assert.ok(await app.focusIn(changedDialog));
    const held = await app.value();
    await app.input.type('nothing of this reaches the note');
    assert.equal(await app.value(), held);
    assert.ok(await app.focusIn(changedDialog));
    assert.equal(app.read('Plan.md'), 'theirs');

    await app.input.key('Escape');
    await waitFor('the keys back in the note', () => app.focusIn(editor), slow);
    await app.input.key('ctrl+End');
    await app.input.type('Z');
    await waitFor('the key in the note', async () => (await app.value()) === `${held}Z`, slow);
  });
});
