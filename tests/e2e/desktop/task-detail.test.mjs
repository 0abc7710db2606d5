// The task detail in the real program, typed into with the keys of the display while another
// program rewrites board.json: an outside change of the task is a conflict the user settles,
// a removal keeps the typed text, a Board file left unreadable turns saves down without losing
// a word, and closing the window or ending the program never drops it. The disk (board.json,
// the recovery folder) is checked after each choice.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, it } from 'node:test';

import { boardTask, replacedCopies, unsavedCopies } from '../support/home.mjs';
import { isRunning, launchOnWorkspace, programPid, waitFor } from './harness.mjs';

const detail = '[role="dialog"][aria-label="Task"]';
const notesField = `${detail} textarea`;
const changedGroup = '[role="group"][aria-label="This task changed outside Harrowmere."]';
const removedGroup = '[role="group"][aria-label="This task was removed outside Harrowmere."]';
const unsavedDialog = '[role="dialog"][aria-label="Some notes are not saved"]';
const detailNotice = `${detail} p[role="status"]`;
const banner = '[role="alert"]';

const agenda = () => boardTask('a', 'Write agenda', 'col_todo', 1);
const room = () => boardTask('b', 'Book room', 'col_todo', 2);

/** Another program's whole-file rewrite of the Board. */
function writeBoardOutside(workspace, tasks) {
  const board = { format: 'vexo-daily-board', schemaVersion: 1, updatedAt: '1', tasks };
  writeFileSync(join(workspace, '.harrowmere', 'board.json'), `${JSON.stringify(board, null, 2)}\n`);
}

const boardOnDisk = (workspace) => JSON.parse(readFileSync(join(workspace, '.harrowmere', 'board.json'), 'utf8')).tasks;
const taskOnDisk = (workspace, id) => boardOnDisk(workspace).find((task) => task.id === id);

// The process may be gone between looking for it and reading its state.
const ended = (pid) => {
  try {
    return !isRunning(pid);
  } catch {
    return true;
  }
};

describe('the task detail with typed text, while another program changes the Board', () => {
  // One program per display: each test ends its own before the next starts.
  let program = null;
  afterEach(async () => {
    await program?.stop();
    program = null;
  });

  async function openAgenda() {
    program = await launchOnWorkspace({ board: [agenda(), room()], ready: 'aside[aria-label="Sidebar"]' });
    const { session, input } = program;
    const app = {
      ...program,
      shown: (selector) => session.execute('return document.querySelector(arguments[0]) !== null', selector),
      value: (selector) => session.execute('return document.querySelector(arguments[0])?.value ?? null', selector),
      text: (selector) => session.execute('return document.querySelector(arguments[0])?.textContent ?? null', selector),
    };
    await input.click({ text: 'Board' });
    await input.click('[data-task-id="a"] button.text-left');
    await waitFor('the detail', () => app.shown(detail));
    await input.click(notesField);
    await input.type('Agenda für Montag');
    await waitFor('the typed notes', async () => (await app.value(notesField)) === 'Agenda für Montag');
    return app;
  }

  it('an outside change of the texts is a conflict; keeping mine writes it and keeps theirs in recovery; a status change raises none', async () => {
    const app = await openAgenda();
    const { input, workspace } = app;

    writeBoardOutside(workspace, [{ ...agenda(), title: 'Agenda (from phone)', note: 'Their words' }, room()]);
    await waitFor('the conflict', () => app.shown(changedGroup));
    // The fields keep what the user had: the title too stays as it was when typing began.
    assert.equal(await app.value(`${detail} input[aria-label="Title"]`), 'Write agenda');
    assert.equal(await app.value(notesField), 'Agenda für Montag');
    await input.click({ text: 'Keep my text' });
    await waitFor('my text in board.json', () => taskOnDisk(workspace, 'a').note === 'Agenda für Montag');
    assert.equal(taskOnDisk(workspace, 'a').title, 'Write agenda');
    // Their version is kept as a replaced version is, never under the name of the user's own text.
    assert.deepEqual(replacedCopies(workspace), { 'Board task Agenda (from phone).md': '# Agenda (from phone)\n\nTheir words\n' });
    assert.deepEqual(unsavedCopies(workspace), {});
    await waitFor('the conflict settled', async () => !(await app.shown(changedGroup)));
    const kept = await waitFor('the detail to name the kept version', () => app.text(detailNotice));
    assert.match(kept, /^Your text was saved\. The other version was kept in \.harrowmere\/recovery\/Board task Agenda \(from phone\)\.md\.previous-\d+-\d+-\d+\.bak\.$/);

    // Typed again; elsewhere only the status and column change: the text stays, no conflict.
    await input.click(notesField);
    await input.key('ctrl+End');
    await input.type(' und Dienstag');
    const mine = taskOnDisk(workspace, 'a');
    writeBoardOutside(workspace, [{ ...mine, status: 'done', column: 'col_done' }, room()]);
    await waitFor('the outside status in the detail', () =>
      app.session.execute('return document.querySelector(arguments[0])?.textContent.includes("Done")', `${detail} p`),
    );
    assert.equal(await app.shown(changedGroup), false);
    assert.equal(await app.value(notesField), 'Agenda für Montag und Dienstag');
    await input.key('ctrl+Return');
    await waitFor('the saved text beside the outside status', () => {
      const task = taskOnDisk(workspace, 'a');
      return task.note === 'Agenda für Montag und Dienstag' && task.status === 'done' && task.column === 'col_done';
    });
  });

  it('a Board file left unreadable turns saves down, keeping the words in the detail and in recovery, also with Escape right behind; a new title stays in its field', async () => {
    const app = await openAgenda();
    const { input, workspace } = app;
    const boardFile = join(workspace, '.harrowmere', 'board.json');
    const bannerNamesTheFile = async () =>
      /^The Board file \.harrowmere\/board\.json cannot be read: EOF while parsing/.test((await app.text(banner)) ?? '');
    // Cut off mid-write after a long run of white space, so that every read of it takes a while:
    // the save is still out when the Escape sent right behind its keys arrives.
    const broken = `${' '.repeat(48 * 1024 * 1024)}{\n  "format": `;
    writeFileSync(boardFile, broken);

    input.key('ctrl+Return', 'Escape');
    // Had the save answered before the Escape, the detail would ask about the text: kept.
    const met = await waitFor('the refused save in the detail', async () =>
      (await app.text(detailNotice))?.startsWith('The Board file') ? 'notice' : input.visibleWindows().length > 1 && 'question',
    );
    if (met === 'question') await input.answerDialog('Escape');
    assert.equal(await app.shown(detail), true);
    assert.equal(await app.value(notesField), 'Agenda für Montag');
    assert.match(await app.text(detailNotice), /^The Board file \.harrowmere\/board\.json cannot be read: EOF while parsing a value at line 2 column 12$/);
    assert.equal(await bannerNamesTheFile(), true);
    await waitFor('the recovery copy', () => unsavedCopies(workspace)['Board task Write agenda.md'] === '# Write agenda\n\nAgenda für Montag\n');
    assert.equal(readFileSync(boardFile, 'utf8') === broken, true);

    // Mended outside: the same Save takes the words, and the copy goes.
    writeBoardOutside(workspace, [agenda(), room()]);
    await input.click(notesField);
    input.key('ctrl+Return');
    await waitFor('the words in board.json', () => taskOnDisk(workspace, 'a').note === 'Agenda für Montag');
    await waitFor('the recovery copy to go', () => Object.keys(unsavedCopies(workspace)).length === 0);
    input.key('Escape');
    await waitFor('the detail to close', async () => !(await app.shown(detail)));

    // A new title the unreadable file turns down stays in its field, to be added once mended.
    const small = '{"format": "vexo-daily-board", ';
    writeFileSync(boardFile, small);
    const addField = 'section[data-column="col_todo"] input[aria-label="Task title"]';
    await input.click('section[data-column="col_todo"] button[aria-label="Add task"]');
    await waitFor('the add field', () => app.shown(addField));
    await input.type('Grüße an Kyōto');
    const keysUp = (await input.seen()).count.keyup;
    input.key('Return');
    await waitFor('the Return to reach the page', async () => (await input.seen()).count.keyup > keysUp);
    await waitFor('the refused add to answer', () => app.session.execute('return document.querySelector(arguments[0])?.readOnly === false', addField));
    assert.equal(await app.value(addField), 'Grüße an Kyōto');
    assert.equal(await bannerNamesTheFile(), true);
    assert.equal(readFileSync(boardFile, 'utf8'), small);
    writeBoardOutside(workspace, [agenda(), room()]);
    input.key('Return');
    await waitFor('the new task in board.json', () => boardOnDisk(workspace).some((task) => task.title === 'Grüße an Kyōto'));
    await waitFor('the add form to close', async () => !(await app.shown(addField)));
  });

  it('a removed task keeps the typed text, and Recreate task puts it back on the Board', async () => {
    const app = await openAgenda();
    const { input, workspace } = app;
    writeBoardOutside(workspace, [room()]);
    await waitFor('the removal', () => app.shown(removedGroup));
    assert.equal(await app.value(notesField), 'Agenda für Montag');
    await input.click({ text: 'Recreate task' });
    await waitFor('the task back in board.json', () => taskOnDisk(workspace, 'a')?.note === 'Agenda für Montag');
    assert.deepEqual(
      boardOnDisk(workspace).map((task) => [task.id, task.title, task.column]),
      [
        ['b', 'Book room', 'col_todo'],
        ['a', 'Write agenda', 'col_todo'],
      ],
    );
  });

  it('Escape with typed text asks first; Cancel keeps the words and OK drops them, writing nothing', async () => {
    const app = await openAgenda();
    const { input, workspace } = app;
    const before = readFileSync(join(workspace, '.harrowmere', 'board.json'), 'utf8');
    await input.key('Escape');
    await input.answerDialog('Escape');
    assert.equal(await app.shown(detail), true);
    assert.equal(await app.value(notesField), 'Agenda für Montag');
    await input.key('Escape');
    await input.answerDialog('Return');
    await waitFor('the detail to close', async () => !(await app.shown(detail)));
    assert.equal(readFileSync(join(workspace, '.harrowmere', 'board.json'), 'utf8'), before);
  });

  it('closing the window asks, naming the task; told to end, the program keeps the text in recovery', async () => {
    const app = await openAgenda();
    const { input, workspace, dirs, session } = app;
    const before = readFileSync(join(workspace, '.harrowmere', 'board.json'), 'utf8');
    // Now and then the toolkit never turns the message into a close request; it is sent again.
    for (let attempt = 1; ; attempt++) {
      input.closeWindow();
      try {
        await waitFor('the question', () => app.shown(unsavedDialog), 4000);
        break;
      } catch (error) {
        if (attempt >= 5) throw error;
      }
    }
    const listed = await session.execute('return [...document.querySelectorAll(arguments[0] + " li")].map((item) => item.textContent)', unsavedDialog);
    assert.deepEqual(listed, ['Board task "Write agenda"']);
    await input.click({ text: 'Keep editing' });
    await waitFor('the question to go', async () => !(await app.shown(unsavedDialog)));
    assert.equal(await app.value(notesField), 'Agenda für Montag');

    const pid = programPid(dirs);
    process.kill(pid, 'SIGTERM');
    await waitFor('the program to end', () => ended(pid), 20000);
    assert.deepEqual(unsavedCopies(workspace), { 'Board task Write agenda.md': '# Write agenda\n\nAgenda für Montag\n' });
    assert.equal(readFileSync(join(workspace, '.harrowmere', 'board.json'), 'utf8'), before);
  });
});
