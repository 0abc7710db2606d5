// The Workspace folder itself moved away and back, then replaced by a copy, as sync and backup
// tools do (`cp -a WS WS-copy; rm -rf WS; mv WS-copy WS`), in the real program with real input:
// the user is told while it is gone, the open note follows the folder at the path afterwards,
// later outside edits still arrive, and the Board shows the synced tasks and keeps them when a
// task is added.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';

import { boardTask as task } from '../support/home.mjs';
import { launchOnWorkspace, waitFor } from './harness.mjs';

const editor = 'textarea.note-input';

describe('the Workspace folder replaced from outside', () => {
  let program = null;
  after(async () => {
    await program?.stop().catch(() => {});
  });

  it('is told while gone, and afterwards the note, later edits and the Board follow the folder at the path', async () => {
    program = await launchOnWorkspace({
      files: { 'Notes/Plan.md': 'Plan v1\n' },
      board: [task('a', 'Write agenda', 'col_todo', 1), task('b', 'Book room', 'col_todo', 2)],
      ready: editor,
    });
    const { input, session, workspace } = program;
    const shown = () => session.execute(`return document.querySelector('${editor}').value`);
    const banner = () => session.execute(`return document.querySelector('[role="alert"]')?.textContent ?? null`);
    const planMark = () => session.execute(`return document.querySelector('[role="tab"][title="Notes/Plan.md"]')?.textContent ?? null`);
    await input.click('[role="treeitem"][title="Notes"]');
    await input.click('[role="treeitem"][title="Notes/Plan.md"]');
    await waitFor('the note', async () => (await shown()) === 'Plan v1\n');

    // Moved away: the user is told; moved back: the note is as it was, and watched again.
    renameSync(workspace, `${workspace}-away`);
    await waitFor('the word that the Workspace is gone', async () => (await banner())?.includes('was deleted or moved away') === true);
    renameSync(`${workspace}-away`, workspace);
    await waitFor('the word taken back', async () => (await banner()) === null);
    writeFileSync(join(workspace, 'Notes/Plan.md'), 'Plan v2, edited outside\n');
    await waitFor('the outside edit', async () => (await shown()) === 'Plan v2, edited outside\n');

    // Replaced by a copy that a sync tool brought up to date: a newer note and a task more.
    const copy = `${workspace}-copy`;
    const run = (script) => {
      const done = spawnSync('sh', ['-c', script, 'swap', workspace, copy]);
      assert.equal(done.status, 0, String(done.stderr));
    };
    run('cp -a "$1" "$2"');
    writeFileSync(join(copy, 'Notes/Plan.md'), 'Plan v3 from the sync tool\n');
    const boardFile = join(workspace, '.harrowmere', 'board.json');
    const board = JSON.parse(readFileSync(join(copy, '.harrowmere', 'board.json'), 'utf8'));
    board.tasks.push(task('c', 'Synced task', 'col_todo', 3));
    writeFileSync(join(copy, '.harrowmere', 'board.json'), JSON.stringify(board, null, 2));
    run('rm -rf "$1" && mv "$2" "$1"');
    await waitFor('the synced note', async () => (await shown()) === 'Plan v3 from the sync tool\n');
    assert.equal(await planMark(), 'Plan');
    writeFileSync(join(workspace, 'Notes/Plan.md'), 'Plan v4, edited after the swap\n');
    await waitFor('an outside edit after the swap', async () => (await shown()) === 'Plan v4, edited after the swap\n');

    // The Board of the folder now at the path, kept whole when a task is added.
    await input.click({ text: 'Board' });
    await waitFor('the synced task', () => session.execute(`return document.querySelector('[data-task-id="c"]') !== null`));
    await input.click('section[data-column="col_todo"] button[title="Add task"]');
    await waitFor('the title field', () => session.execute(`return document.activeElement?.getAttribute('aria-label') === 'Task title'`));
    await input.type('Added after the swap');
    await input.key('Return');
    const titles = () => JSON.parse(readFileSync(boardFile, 'utf8')).tasks.map((t) => t.title).sort();
    await waitFor('the added task on disk', () => titles().includes('Added after the swap'));
    assert.deepEqual(titles(), ['Added after the swap', 'Book room', 'Synced task', 'Write agenda']);
    assert.equal(readFileSync(join(workspace, 'Notes/Plan.md'), 'utf8'), 'Plan v4, edited after the swap\n');
  });
});
