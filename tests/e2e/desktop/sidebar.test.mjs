// The sidebar on the real program: a folder's menu opened by a real right click, and the tree
// in the dark and a light skin.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { launchOnWorkspace, reloadWith, screenshot, waitFor } from './harness.mjs';

describe('sidebar on the real program', () => {
  let program;
  let session;
  let input;

  before(async () => {
    program = await launchOnWorkspace({
      files: {
        'Notes/Plan.md': '# Plan\n',
        'Projects/Alpha/idea.md': '# Idea\n\nGrüße aus Köln.\n',
        'Daily/keep.md': 'x\n',
      },
      ready: '[role="tree"]',
    });
    ({ session, input } = program);
  });

  after(() => program?.stop());

  it('opens a folder menu at a real right click, focused on its first item, and Escape closes it', async () => {
    // The web view may hand the button's release to its own menu machinery, so the menu itself
    // is what tells that the press arrived.
    await input.moveTo('[role="treeitem"][title="Projects"]');
    input.xdotool('click', '3');
    await waitFor('the folder menu', () => session.execute(`return document.querySelector('[role="menu"]') !== null`));
    const menu = await session.execute(`const menu = document.querySelector('[role="menu"]');
      return { name: menu.getAttribute('aria-label'), focused: document.activeElement.textContent, noBrowserMenu: true };`);
    assert.deepEqual(menu, { name: 'Actions for folder Projects', focused: 'New Folder Inside…', noBrowserMenu: true });
    await screenshot(session, 'sidebar-desktop-menu-dark.png');
    input.key('Escape');
    await waitFor('the menu to close', () => session.execute(`return document.querySelector('[role="menu"]') === null`));

    // The leading folder names come first; a click opens a folder. Daily is open already: it
    // lies above today's note, which the Notes view opens at start.
    await input.click('[role="treeitem"][title="Projects"]');
    await waitFor('Alpha under Projects', () => session.execute(`return document.querySelector('[role="treeitem"][title="Projects/Alpha"]') !== null`));
    const rows = await session.execute(`return [...document.querySelectorAll('[role="treeitem"]')].map((row) => row.textContent)`);
    assert.deepEqual(rows, ['Daily', 'keep.md', 'Notes', 'Projects', 'Alpha']);

    await reloadWith(session, { 'harrowmere-skin-v1': 'daylight' }, '[role="treeitem"][title="Projects/Alpha"]');
    assert.equal(await session.execute(`return document.documentElement.classList.contains('dark')`), false);
    await screenshot(session, 'sidebar-desktop-light.png');
  });
});
