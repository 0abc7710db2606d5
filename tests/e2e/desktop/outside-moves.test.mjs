// Open notes moved from outside in the real program, with real keys: a clean note moved to
// another folder, and a note with unsaved words whose folder is renamed. Each tab is paused as
// removed, nothing is written at the old path while the user has not chosen, and "Recreate
// file" writes the words there when the user does.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, renameSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';

import { launchOnWorkspace, savesSettled, waitFor } from './harness.mjs';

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
});
