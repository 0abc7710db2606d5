// Board changes in Chromium with the real driver behind it, made while an outside rewrite of
// board.json has not yet been reported to the page (its report is held back): the page's save
// meets the file it did not read, reads the Board again and applies the change to it, so the
// outside edit is never written over; for the task open in the detail it raises the conflict.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { boardRevision, boardTask, waitFor } from '../support/home.mjs';
import { launchPageWithDriver } from '../support/page-with-driver.mjs';

describe('a Board change while an outside edit of board.json is not yet reported', () => {
  let app;
  let page;
  const boardFile = () => join(app.workspace, '.harrowmere', 'board.json');
  const onDisk = (id) => JSON.parse(readFileSync(boardFile(), 'utf8')).tasks.find((task) => task.id === id);
  const agenda = boardTask('a', 'Write agenda', 'col_todo', 1);
  const room = boardTask('b', 'Book room', 'col_todo', 2);

  /** Another program rewrites the Board; its report reaches the driver but is kept from the page. */
  async function rewriteUnreported(tasks) {
    const release = app.holdEvents();
    const seen = app.driver.events.length;
    writeFileSync(boardFile(), `${JSON.stringify({ format: 'vexo-daily-board', schemaVersion: 1, updatedAt: '1', tasks }, null, 2)}\n`);
    await waitFor('the report, held back', () =>
      app.driver.events.slice(seen).some((event) => event.payload.changes?.some((change) => change.relativePath === '.harrowmere/board.json')),
    );
    return release;
  }

  before(async () => {
    app = await launchPageWithDriver({ workspace: { 'Plan.md': 'Plan\n' } });
    ({ page } = app);
    await app.driver.send('save_board_tasks', { tasks: [agenda, room], expectedRevision: boardRevision(app.workspace) });
    await page.reload();
    await page.getByRole('button', { name: 'Board', exact: true }).click();
    await page.locator('[data-task-id="a"]').waitFor();
  });

  after(() => app?.close());

  it('applies the change to the Board as it is on disk, keeping the outside edit', async () => {
    const release = await rewriteUnreported([agenda, { ...room, title: 'Book the big room' }, boardTask('c', 'Call Ann', 'col_doing', 1)]);
    await page.locator('[data-task-id="a"] button[title^="Status:"]').click();
    await waitFor('the status change beside the outside edit', () => onDisk('a').status === 'in_progress' && onDisk('c') !== undefined);
    assert.equal(onDisk('b').title, 'Book the big room');
    // The page shows the Board it wrote before the report arrives.
    await page.locator('[data-task-id="c"]').waitFor();
    release();
  });

  it('raises the conflict for the task open in the detail rather than saving over the outside text', async () => {
    await page.locator('[data-task-id="b"] button.text-left').click();
    const detail = page.getByRole('dialog', { name: 'Task' });
    await detail.locator('textarea').click();
    await page.keyboard.type('Room 4, with a projector');
    const release = await rewriteUnreported([onDisk('a'), { ...onDisk('b'), note: 'Their note' }, onDisk('c')]);
    await page.keyboard.press('Control+Enter');
    await detail.getByRole('group', { name: 'This task changed outside Harrowmere.' }).waitFor();
    assert.equal(onDisk('b').note, 'Their note');
    assert.equal(await detail.locator('textarea').inputValue(), 'Room 4, with a projector');
    release();
  });
});
