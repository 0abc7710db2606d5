// One real drag on the Board of the real program: a card dragged by its handle with the mouse
// of the display lands after the card it was dropped on, and board.json says so.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { boardTask as task } from '../support/home.mjs';
import { launchOnWorkspace, screenshot, waitFor } from './harness.mjs';

describe('the Board in the real program', () => {
  let program;
  let session;
  let input;
  let workspace;

  before(async () => {
    const tasks = [
      task('a', 'Write agenda', 'col_todo', 1),
      task('b', 'Book room', 'col_todo', 2),
      task('c', 'Draft plan', 'col_doing', 1),
      task('d', 'Send invites', 'col_doing', 2),
    ];
    program = await launchOnWorkspace({
      folder: 'Documents/Harrowmere',
      board: tasks,
      ready: 'aside[aria-label="Sidebar"]',
    });
    ({ session, input, workspace } = program);
  });

  after(() => program?.stop());

  it('moves a card after the card it is dropped on, on screen and in board.json', async () => {
    await input.click({ text: 'Board' });
    await waitFor('the cards', () => session.execute(`return document.querySelector('[data-task-id="a"]') !== null`));
    // The handle's point and the point the card's middle must reach to cover the target card.
    const points = await session.execute(`
      const centre = (el) => { const r = el.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; };
      const moved = document.querySelector('[data-task-id="a"]');
      const grip = centre(moved.querySelector('[aria-label="Drag to reorder"]'));
      const from = centre(moved);
      const to = centre(document.querySelector('[data-task-id="c"]'));
      return { grip, drop: { x: grip.x + to.x - from.x, y: grip.y + to.y - from.y } };`);
    await input.drag(points.grip, points.drop, { steps: 12 });

    const boardFile = join(workspace, '.harrowmere', 'board.json');
    const doing = () =>
      JSON.parse(readFileSync(boardFile, 'utf8'))
        .tasks.filter((t) => t.column === 'col_doing')
        .sort((x, y) => x.sortOrder - y.sortOrder)
        .map((t) => t.id);
    await waitFor('the move in board.json', () => doing().join() === 'c,a,d');
    // The page draws the move on its own time, which may come after the write on a busy machine.
    const shown = () =>
      session.execute(`return [...document.querySelectorAll('[data-drop-area="col_doing"] [data-task-id]')].map((el) => el.getAttribute('data-task-id')).join()`);
    await waitFor('the move on screen', async () => (await shown()) === 'c,a,d').catch(async (error) => {
      throw new Error(`${error.message}: the column shows ${await shown()}`);
    });

    await screenshot(session, 'desktop-board.png');
  });
});
