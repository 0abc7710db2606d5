// Twenty seconds of steady typing on the real program while the open note is changed from
// outside in every way a sync tool or another editor does it: appended to, renamed away and
// back, deleted and written again a moment later, truncated. Every typed character must reach
// the page, and end in the tab's text unless the conflict dialog held the keyboard when it came
// (the user puts the dialog away and types on); from the tab it goes to disk. Also in the real
// program: undo across a text from outside, and a save during typing that never pauses.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { appendFileSync, existsSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { stopTyping } from '../support/real-input.mjs';
import { isRunning, launchOnWorkspace, programPid, scaled, sendKeys, waitFor } from './harness.mjs';

const editor = 'textarea.note-input';
const conflictShown = '[role="dialog"][aria-label^="This file"]';

// The characters the page took, in order, each with whether it went into the note's text: a key
// the conflict dialog held went nowhere, and so did one whose text the dialog's taking the focus
// cut off. Judged once the key's handling is over (a microtask would run between two listeners).
const keyLog = `
  if (!window.__keyLog) {
    window.__keyLog = [];
    window.addEventListener('keydown', (e) => {
      if (!e.isTrusted || e.key.length !== 1) return;
      const entry = [e.key, false];
      window.__keyLog.push(entry);
      setTimeout(() => {
        const t = e.target;
        entry[1] = !e.defaultPrevented && t instanceof HTMLTextAreaElement && !t.readOnly && document.activeElement === t;
      }, 0);
    }, true);
  }`;

/** The start of the name of each file in the recovery folder that holds exactly `text`. */
function keptHolding(workspace, text) {
  const recovery = join(workspace, '.harrowmere', 'recovery');
  if (!existsSync(recovery)) return [];
  return readdirSync(recovery)
    .filter((name) => readFileSync(join(recovery, name), 'utf8') === text)
    .map((name) => name.replace(/previous-.*$/, 'previous-'));
}

/** True when the characters of `keys` stand in `text` in their order (other text may lie between). */
function inOrder(keys, text) {
  let at = 0;
  for (const key of keys) {
    at = text.indexOf(key, at);
    if (at < 0) return false;
    at += 1;
  }
  return true;
}

/**
 * True when every typed word is in `text` whole and in its order, and no typed character is
 * missing (the words' letters and digits are nowhere in the text from outside; a space is
 * counted).
 */
function holdsEveryKey(text, typed) {
  let at = 0;
  for (const word of typed.trim().split(' ')) {
    at = text.indexOf(word, at);
    if (at < 0) return false;
    at += word.length;
  }
  const count = (value, character) => value.split(character).length - 1;
  return [...new Set(typed)].every((character) => count(text, character) >= count(typed, character));
}

describe('typing on the real program', () => {
  // One program per display: each test ends its own.
  let program = null;
  afterEach(async () => {
    await program?.stop().catch(() => {});
    program = null;
  });

  async function openNote(name, text) {
    program = await launchOnWorkspace({ files: { [name]: text }, ready: editor });
    const { input, session } = program;
    const value = () => session.execute('return document.querySelector(arguments[0]).value', editor);
    // The page has the answer to its last save: the header says so.
    const saved = () => session.execute(`return [...document.querySelectorAll('header span')].some((span) => span.textContent === 'Saved')`);
    await input.click(`[role="treeitem"][title="${name}"]`);
    await waitFor('the note', async () => (await value()) === text);
    await input.click(editor);
    await input.key('ctrl+End');
    return { ...program, value, saved, read: () => readFileSync(join(program.workspace, name), 'utf8') };
  }

  it('Ctrl+Z after a text from outside gives back the whole text before it, never old edits at new places, and keeps the text from outside', async () => {
    const { input, session, workspace, dirs, value, saved, read } = await openNote('Undo.md', 'Base\n');
    await input.type('xyz');
    await waitFor('the typing on disk', () => read() === 'Base\nxyz', 10000);
    // The file is written before the page hears that its save succeeded; a text from outside
    // in between meets a tab that still counts as unsaved, and is a conflict instead.
    await waitFor('the save answered', saved);
    writeFileSync(join(workspace, 'Undo.md'), 'Completely new text from outside');
    await waitFor('the text from outside', async () => (await value()) === 'Completely new text from outside');
    await input.key('ctrl+z');
    await waitFor('the undo', async () => (await value()) !== 'Completely new text from outside');
    assert.equal(await value(), 'Base\nxyz');
    // The undo's save wrote over the text from outside, which was kept first, and the note says where.
    await waitFor('the undone text on disk', () => read() === 'Base\nxyz', 10000);
    assert.deepEqual(keptHolding(workspace, 'Completely new text from outside'), ['Undo.md.previous-']);
    await waitFor('the notice', async () =>
      (await session.execute(`return document.querySelector('[role="status"]')?.textContent ?? ''`)).startsWith(
        'Undo went back past the version another program wrote. That version was kept in .harrowmere/recovery/Undo.md.previous-',
      ),
    );
    await input.key('ctrl+z');
    await waitFor('the next undo', async () => (await value()) !== 'Base\nxyz');
    assert.ok(['Base\n', 'Base\nx', 'Base\nxy'].includes(await value()), await value());
    await input.key('ctrl+y');
    await input.key('ctrl+y');
    await waitFor('the redo', async () => (await value()) === 'Completely new text from outside');
    await waitFor('the redone text on disk', () => read() === 'Completely new text from outside', 10000);

    // Killed right after an undo past it, the text from outside is still in a file.
    writeFileSync(join(workspace, 'Undo.md'), 'Another text from outside');
    await waitFor('the second text from outside', async () => (await value()) === 'Another text from outside');
    await input.key('ctrl+z');
    await waitFor('the undo', async () => (await value()) === 'Completely new text from outside');
    process.kill(programPid(dirs), 'SIGKILL');
    assert.ok(read() === 'Another text from outside' || keptHolding(workspace, 'Another text from outside').length === 1, 'the text from outside is in no file');
  });

  it('saves during steady typing: a kill after 11 s of keys without a pause loses only the last few seconds', async () => {
    const { dirs, value, read } = await openNote('Steady.md', 'Steady\n');
    const typed = Array.from({ length: 60 }, (_, i) => `s${String(i).padStart(3, '0')} `).join('');
    const typing = spawn('xdotool', ['type', '--delay', '60', typed], { env: dirs.env, stdio: 'ignore' });
    // When the page held how much: a text seen at a moment was there by then, so the moment is
    // taken once the look has come back (on a busy machine a look takes seconds). Sampled over
    // the 11 s of keys the test is about, not waiting for anything; the last look before the
    // kill is one of them, since keys keep coming after the others.
    const seen = [];
    const look = async () => {
      const text = await value();
      seen.push({ at: Date.now(), length: text.length });
      return text;
    };
    const started = Date.now();
    while (Date.now() - started < 11000) {
      await look();
      await sleep(200);
    }
    const shown = await look();
    const pid = programPid(dirs);
    const killedAt = Date.now();
    process.kill(pid, 'SIGKILL');
    await stopTyping(typing, dirs.env, typed);
    await waitFor('the program to end', () => {
      try {
        return !isRunning(pid);
      } catch {
        return true; // gone between looking and reading
      }
    }, 10000);
    const onDisk = read();
    assert.ok(shown.startsWith(onDisk), `disk ${JSON.stringify(onDisk)} is not what the tab held`);
    // A save starts at least every 5 s during the keys: the disk holds what the page held at
    // most that long (and a little for the save itself, more on a busy machine) before the kill.
    const reached = seen.find((moment) => moment.length >= onDisk.length);
    assert.ok(reached && killedAt - reached.at <= 5000 + scaled(2000), `only ${JSON.stringify(onDisk)} reached the disk of ${JSON.stringify(shown)}`);
  });

  it('keeps every typed character through appends, a rename away and back, a delete and re-create, and a truncation', async () => {
    const { input, session, workspace, dirs, value } = await openNote('Stress.md', 'Start\n');
    const file = join(workspace, 'Stress.md');
    await session.execute(keyLog);

    // About 20 s of keys, never a pause long enough for the 700 ms autosave.
    const typed = Array.from({ length: 66 }, (_, i) => `w${String(i).padStart(3, '0')} `).join('');
    const typing = spawn('xdotool', ['type', '--delay', '60', typed], { env: dirs.env, stdio: 'ignore' });
    const typingDone = new Promise((resolve, reject) => {
      typing.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`xdotool type ended with ${code}`))));
    });

    // The changes follow a schedule over the keys, as they would come from another program; the
    // pauses pace them and stand in for no event.
    const outside = [
      [2000, () => appendFileSync(file, '\nappended outside')],
      [6000, () => renameSync(file, join(workspace, 'Away.md'))],
      [6500, () => renameSync(join(workspace, 'Away.md'), file)],
      [10000, () => {
        const kept = readFileSync(file);
        rmSync(file);
        setTimeout(() => writeFileSync(file, kept), 100);
      }],
      [14000, () => writeFileSync(file, '')],
      [17000, () => appendFileSync(file, 'appended again')],
    ];
    // The user puts the conflict dialog away and types on into the paused tab; while it shows,
    // it holds the keyboard.
    let typingOver = false;
    const putAway = (async () => {
      while (!typingOver) {
        const shownNow = await session.execute(
          'const d = document.querySelector(arguments[0]); return d !== null && d.contains(document.activeElement)',
          conflictShown,
        );
        if (shownNow) sendKeys(dirs, 'key', 'Escape');
        // How often the user looks up from the keys: a poll, not a wait standing in for an event.
        await sleep(100);
      }
    })();
    const started = Date.now();
    for (const [at, change] of outside) {
      await sleep(Math.max(0, at - (Date.now() - started)));
      change();
    }
    await typingDone;
    typingOver = true;
    await putAway;

    // Every key has reached the page; each one the dialog did not hold is in the tab, in order.
    await waitFor('the last keys in the page', async () => (await session.execute('return window.__keyLog.length')) >= typed.length, 20000);
    const log = await session.execute('return window.__keyLog');
    assert.equal(log.map(([key]) => key).join(''), typed);
    const text = await value();
    const taken = log.filter(([, intoTab]) => intoTab).map(([key]) => key);
    assert.ok(taken.length > typed.length / 2, `the dialog held most keys: ${taken.length} of ${typed.length} reached the tab`);
    assert.ok(inOrder(taken, text), `typed characters missing from the tab: ${JSON.stringify(text)}`);
    if (taken.length === typed.length) assert.ok(holdsEveryKey(text, typed), `typed characters missing from the tab: ${JSON.stringify(text)}`);

    // The tab always held keys not yet saved, so the first outside change paused it until it is
    // answered; keeping its version writes exactly it. The dialog put away comes back with the tab
    // chosen again.
    const conflict = conflictShown;
    const conflictOpen = () => session.execute('return document.querySelector(arguments[0]) !== null', conflict);
    if (!(await conflictOpen())) await input.click('[role="tab"][aria-selected="true"]');
    await waitFor('the outside changes shown', conflictOpen);
    await input.click({ text: (await session.execute(`return document.querySelector(arguments[0]).textContent.includes('Recreate file')`, conflict)) ? 'Recreate file' : 'Keep current version' });
    await waitFor('the tab saved', () => existsSync(file) && readFileSync(file, 'utf8') === text, 10000);
    assert.equal(await value(), text);
  });
});
