// How the views look and answer the mouse in the real program, at the window sizes people use
// (900×600, 1280×820, 1600×1000) and in a dark and a light skin: the note page fills its pane
// and takes clicks below the text, the caret's line stays whole, many tabs scroll in their
// strip, the Board's headers keep one height, tooltips stay beside what they describe, the
// Calendar's switch says what it does, dialogs and paths read at a glance. A screenshot of each
// goes to test-artifacts/looks-*.png.
import assert from 'node:assert/strict';
import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { conflictWithOutside, launchOnWorkspace, reloadWith, screenshot as screenshotOf, waitFor } from './harness.mjs';

const long = Array.from({ length: 60 }, (_, i) => `Line ${i + 1} of a long note`).join('\n');
const deepNote = 'Projects/Quarterly planning and review/Meetings with the regional teams/Budget follow-up notes.md';
const sizes = [
  [900, 600],
  [1280, 820],
  [1600, 1000],
];
const shownSkins = ['midnight', 'daylight'];

function boardTask(id, title, column, status) {
  return { id, title, note: '', ownerName: '', ownerEmail: '', status, column, sortOrder: 1, createdAt: 1, updatedAt: 1 };
}

describe('looks on the real program', () => {
  let program;
  let session;
  let input;
  let workspace;

  const js = (script, ...args) => session.execute(script, ...args);
  const rect = (selector) =>
    js(`const e = document.querySelector(arguments[0]); if (!e) return null;
        const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };`, selector);
  const editorValue = () => js(`return document.querySelector('textarea.note-input').value`);

  async function resize(width, height) {
    input.xdotool('windowsize', input.window, String(width), String(height));
    await waitFor(`a ${width}×${height} window`, () => js('return innerWidth === arguments[0] && innerHeight === arguments[1]', width, height));
  }

  const screenshot = (name) => screenshotOf(session, `looks-${name}.png`);

  const useSkin = (skin) => reloadWith(session, { 'harrowmere-skin-v1': skin }, '[role="treeitem"][title="Plan.md"]');
  // With the Workspace gone the page comes back to the first-run screen; the skin is set in place.
  const useSkinWithoutTree = (skin) =>
    js(`localStorage.setItem('harrowmere-skin-v1', arguments[0]); document.documentElement.classList.toggle('dark', arguments[0] === 'midnight');
        document.documentElement.setAttribute('data-skin', arguments[0]);`, skin);

  async function open(path) {
    await input.click(`[role="treeitem"][title="${path}"]`);
    await waitFor(`${path} open`, () => js(`return document.querySelector('[role="tab"][aria-selected="true"]')?.title === arguments[0]`, path));
  }

  before(async () => {
    const files = { 'Plan.md': '# Plan\n- [ ] first task\n- [x] done task\n[[Other]]\n', 'Long.md': long, [deepNote]: 'Budget\n' };
    for (let n = 1; n <= 10; n += 1) files[`Topics/Topic number ${n}.md`] = `Topic ${n}\n`;
    const tasks = [
      boardTask('a', 'Write agenda', 'col_todo', 'todo'),
      boardTask('b', 'Book room', 'col_doing', 'important'),
      boardTask('c', 'Draft plan', 'col_doing', 'in_progress'),
      boardTask('d', 'Ship it', 'col_done', 'done'),
      boardTask('e', 'Someday', 'col_parking', 'stopped'),
    ];
    program = await launchOnWorkspace({ files, board: tasks, ready: '[role="treeitem"][title="Plan.md"]' });
    ({ session, input, workspace } = program);
  });

  after(() => program?.stop());

  it('fills the pane with the note page down to the tasks bar, and a click below the text writes at its end', async () => {
    for (const skin of shownSkins) {
      await useSkin(skin);
      await open('Plan.md');
      for (const [width, height] of sizes) {
        await resize(width, height);
        const layout = await js(`
          const textarea = document.querySelector('textarea.note-input');
          const scroller = textarea.parentElement.parentElement.getBoundingClientRect();
          const bar = document.querySelector('section[aria-label="Notes"] details').getBoundingClientRect();
          const pane = document.querySelector('section[aria-label="Notes"]').getBoundingClientRect();
          return { page: textarea.getBoundingClientRect().bottom, scroller: scroller.bottom, bar: bar.top, barBottom: bar.bottom, pane: pane.bottom, left: scroller.left };`);
        assert.ok(Math.abs(layout.scroller - layout.bar) <= 1 && layout.page >= layout.scroller - 1, `${width}×${height}: ${JSON.stringify(layout)}`);
        assert.ok(Math.abs(layout.barBottom - layout.pane) <= 1, `${width}×${height}: the bar at the pane's bottom: ${JSON.stringify(layout)}`);

        // Low in the pane, left of where the last line ends.
        const mark = `ß${width}`;
        const before = await editorValue();
        await input.click({ x: layout.left + 40, y: layout.scroller - 24 });
        await input.type(mark);
        await waitFor(`${mark} at the end`, async () => (await editorValue()) === before + mark);
        await screenshot(`note-page-${skin}-${width}x${height}`);
        await input.key(...Array(mark.length).fill('BackSpace'));
        await waitFor('the mark removed', async () => (await editorValue()) === before);
      }
    }
    await waitFor('Plan.md saved unchanged', () => readFileSync(join(workspace, 'Plan.md'), 'utf8') === '# Plan\n- [ ] first task\n- [x] done task\n[[Other]]\n');
  });

  it("keeps the caret's line whole at the end of a long note, and a short note with the toolbar on has no scroll bar", async () => {
    for (const skin of shownSkins) {
      await useSkin(skin);
      for (const [width, height] of [sizes[0], sizes[1]]) {
        await resize(width, height);
        await open('Long.md');
        const scroller = await js(`return document.querySelector('textarea.note-input').parentElement.parentElement.getBoundingClientRect().toJSON()`);
        await input.click({ x: scroller.left + 200, y: scroller.top + 60 });
        await input.key('ctrl+End');
        await input.key('Return');
        await input.type('typed at the end');
        await waitFor('the typed line', async () => (await editorValue()).endsWith('typed at the end'));
        const line = await js(`
          const textarea = document.querySelector('textarea.note-input');
          const scroller = textarea.parentElement.parentElement;
          const step = parseFloat(getComputedStyle(textarea).lineHeight);
          const lines = textarea.value.split('\\n').length;
          // The text's first line starts one line below the page's top.
          return { bottom: textarea.getBoundingClientRect().top + step * (lines + 1), visible: scroller.getBoundingClientRect().bottom };`);
        assert.ok(line.bottom <= line.visible, `${skin} ${width}×${height}: ${JSON.stringify(line)}`);
        await screenshot(`caret-line-${skin}-${width}x${height}`);
        await input.key(...Array('\ntyped at the end'.length).fill('BackSpace'));
        await waitFor('the line removed', async () => (await editorValue()) === long);

        await open('Plan.md');
        await input.click({ text: 'Toolbar' });
        await input.click('details summary');
        const bar = await js(`const s = document.querySelector('textarea.note-input').parentElement.parentElement; return s.offsetWidth - s.clientWidth;`);
        assert.equal(bar, 0, `${skin} ${width}×${height}: a scroll bar for a short note`);
        // An unticked box is drawn in the page's colours, not as the engine's white square.
        const box = await js(`return getComputedStyle(document.querySelector('details input[type="checkbox"]:not(:checked)')).backgroundColor`);
        const [r, g, b, alpha = 1] = box.match(/[\d.]+/g).map(Number);
        assert.ok(alpha === 1 && r + g + b < 200 === (skin === 'midnight'), `${skin}: ${box}`);
        await screenshot(`short-note-toolbar-${skin}-${width}x${height}`);
        await input.click({ text: 'Toolbar' });
        await input.click('details summary');
      }
    }
  });

  it('scrolls many tabs within their strip, with no bar over the labels and the active tab in sight', async () => {
    await resize(900, 600);
    for (const skin of shownSkins) {
      await useSkin(skin);
      await input.click('[role="treeitem"][title="Topics"]');
      for (let n = 1; n <= 10; n += 1) {
        await open(`Topics/Topic number ${n}.md`);
        const seen = await js(`
          const strip = document.querySelector('[role="tablist"]');
          const box = strip.getBoundingClientRect();
          const tab = strip.querySelector('[aria-selected="true"]').parentElement.getBoundingClientRect();
          const calendar = document.querySelector('aside[aria-label="Calendar pane"]');
          return { inside: tab.left >= box.left - 0.5 && tab.right <= box.right + 0.5, bar: strip.offsetHeight - strip.clientHeight,
                   clear: !calendar || box.right <= calendar.getBoundingClientRect().left + 0.5, scroll: strip.scrollLeft };`);
        assert.ok(seen.inside && seen.clear && seen.bar === 0, `${skin} tab ${n}: ${JSON.stringify(seen)}`);
      }
      await screenshot(`tabs-${skin}-900x600`);
      // The wheel over the strip scrolls it back to the first tabs.
      const before = await js(`return document.querySelector('[role="tablist"]').scrollLeft`);
      assert.ok(before > 0);
      await input.moveTo('[role="tablist"] [role="tab"][aria-selected="true"]');
      input.xdotool('click', '--repeat', '6', '4');
      await waitFor('the strip to scroll back', () => js(`return document.querySelector('[role="tablist"]').scrollLeft < arguments[0]`, before));
      await input.click('[role="treeitem"][title="Topics"]');
    }
  });

  it('keeps every Board header one height with its whole name, every column in reach, and the current status marked', async () => {
    for (const skin of shownSkins) {
      await useSkin(skin);
      await input.click({ text: 'Board' });
      await input.click({ text: 'Parking Lot (1)' });
      for (const [width, height] of [sizes[0], sizes[1]]) {
        await resize(width, height);
        const headers = await js(`return [...document.querySelectorAll('section[data-column] header')].map((header) => ({
          height: header.offsetHeight, whole: header.scrollWidth <= header.clientWidth && [...header.children].every((child) => child.scrollWidth <= child.clientWidth + 1) }))`);
        assert.equal(headers.length, 4);
        assert.ok(headers.every((header) => header.whole && header.height === headers[0].height), `${skin} ${width}×${height}: ${JSON.stringify(headers)}`);
        await screenshot(`board-${skin}-${width}x${height}`);
        // A sideways wheel brings the last column into view.
        const area = await rect('[data-column="col_todo"] [data-drop-area]');
        await input.moveTo({ x: area.left + 20, y: area.bottom - 20 });
        input.xdotool('click', '--repeat', '10', '7');
        await waitFor('the Parking Lot in view', async () => {
          const [column, board] = [await rect('[data-column="col_parking"]'), await rect('section[aria-label="Board"]')];
          return column.right <= board.right + 0.5 && column.left >= board.left;
        });
        input.xdotool('click', '--repeat', '10', '6');
      }
      await resize(1280, 820);
      await input.click({ x: (await rect('[data-task-id="b"]')).left + 120, y: (await rect('[data-task-id="b"]')).top + 16 });
      await waitFor('the task detail', () => js(`return document.querySelector('[role="dialog"][aria-label="Task"]') !== null`));
      const chosen = await js(`return [...document.querySelectorAll('[aria-label="Status"] button[aria-pressed="true"]')].map((b) => b.textContent)`);
      assert.deepEqual(chosen, ['Blocked']);
      await screenshot(`task-detail-${skin}`);
      await input.key('Escape');
      await input.click({ text: 'Collapse Parking Lot' });
      await input.click({ text: 'Notes' });
    }
  });

  it('draws tooltips beside what they describe and inside the window, and the Calendar switch says what it does', async () => {
    await resize(900, 600);
    for (const skin of shownSkins) {
      await useSkin(skin);
      for (const target of ['button[title="Settings"]', 'button[title="Close tab"]', '[role="treeitem"][title="Plan.md"]']) {
        await input.moveTo(target);
        await waitFor(`the tooltip of ${target}`, () =>
          js(`const tip = document.querySelector('[role="tooltip"]');
              return tip?.style.visibility === '' && tip.textContent === document.querySelector(arguments[0]).title`, target),
        );
        const placed = await js(`
          const tip = document.querySelector('[role="tooltip"]').getBoundingClientRect();
          const item = document.querySelector(arguments[0]).getBoundingClientRect();
          return { inside: tip.left >= 0 && tip.top >= 0 && tip.right <= innerWidth && tip.bottom <= innerHeight,
                   apart: tip.bottom <= item.top || tip.top >= item.bottom,
                   near: Math.min(Math.abs(tip.top - item.bottom), Math.abs(item.top - tip.bottom)) <= 12 };`, target);
        assert.ok(placed.inside && placed.apart && placed.near, `${skin} ${target}: ${JSON.stringify(placed)}`);
        await screenshot(`tooltip-${skin}-${target.includes('Settings') ? 'settings' : target.includes('Close') ? 'close-tab' : 'tree'}`);
      }

      // At 900 px the Calendar is shown while its button offers to hide it, and hidden after.
      assert.ok((await rect('aside[aria-label="Calendar pane"]'))?.width === 280);
      await input.click({ text: 'Hide Calendar' });
      await waitFor('the pane hidden', async () => (await rect('aside[aria-label="Calendar pane"]')) === null);
      await screenshot(`calendar-hidden-${skin}-900x600`);
      await input.click({ text: 'Calendar' });
      await waitFor('the pane shown', async () => (await rect('aside[aria-label="Calendar pane"]'))?.width === 280);
      await screenshot(`calendar-shown-${skin}-900x600`);
    }
  });

  it('keeps a search result\'s file name whole, words of a path together, and conflict choices on one row', async () => {
    await resize(900, 600);
    for (const skin of shownSkins) {
      await useSkin(skin);
      await input.click('input[aria-label="Search Workspace"]');
      await input.type('follow-up');
      await waitFor('the result', () => js(`return document.querySelector('[aria-label="Workspace search results"] button') !== null`));
      const result = await js(`
        const [folders, name] = document.querySelector('[aria-label="Workspace search results"] button > span:last-child').children;
        return { nameWhole: name.scrollWidth <= name.clientWidth, foldersCut: folders.scrollWidth > folders.clientWidth, name: name.textContent };`);
      assert.deepEqual(result, { nameWhole: true, foldersCut: true, name: 'Budget follow-up notes.md' });
      await screenshot(`search-${skin}-900x600`);
      await input.key('Escape');

      await input.click({ text: 'Settings' });
      await waitFor('Settings', () => js(`return document.getElementById('settings-title') !== null`));
      const path = await js(`
        const button = [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent.startsWith('Choose Default Workspace'));
        button.scrollIntoView({ block: 'center' });
        return [...button.querySelectorAll('small span')].map((span) => ({ text: span.textContent, lines: span.getClientRects().length }));`);
      assert.ok(path.length > 2 && path.every((piece) => piece.lines === 1), JSON.stringify(path));
      await screenshot(`settings-path-${skin}-900x600`);
      await input.key('Escape');

      // A change from outside while the tab holds unsaved text.
      await open('Plan.md');
      await input.click({ x: (await rect('textarea.note-input')).left + 300, y: (await rect('textarea.note-input')).top + 40 });
      await conflictWithOutside(program, join(workspace, 'Plan.md'), 'x', `# Plan from outside ${skin}\n`);
      const rows = await js(`return [...document.querySelectorAll('[role="dialog"] button')].map((b) => Math.round(b.getBoundingClientRect().top))`);
      assert.equal(new Set(rows).size, 1, JSON.stringify(rows));
      await screenshot(`conflict-${skin}-900x600`);
      await input.click({ text: 'Reload external version' });
      await waitFor('the dialog closed', () => js(`return document.querySelector('[role="dialog"]') === null`));
    }
  });

  it('shows success notices as success and an error banner that hides no control and dims under a dialog', async () => {
    await resize(1280, 820);
    for (const skin of shownSkins) {
      await useSkin(skin);
      await open('Long.md');
      await input.key('F2');
      await waitFor('the name field', () => js(`return document.activeElement?.getAttribute('aria-label') === 'Note filename'`));
      await input.type(`Long ${skin}`);
      await input.key('Return');
      await waitFor('the notice', () => js(`return document.querySelector('[role="status"]')?.textContent === 'Note renamed.'`));
      assert.equal(await js(`return document.querySelector('[role="status"]').dataset.tone`), 'success');
      await screenshot(`notice-success-${skin}`);
      await input.key('F2');
      await waitFor('the name field', () => js(`return document.activeElement?.getAttribute('aria-label') === 'Note filename'`));
      await input.type('Long');
      await input.key('Return');
      await waitFor('the name back', () => js(`return document.querySelector('[role="tab"][aria-selected="true"]')?.title === 'Long.md'`));
    }

    // Every save fails once the Workspace folder is gone; the Board says so in the banner.
    await input.click({ text: 'Board' });
    rmSync(workspace, { recursive: true, force: true });
    for (const skin of shownSkins) {
      await useSkinWithoutTree(skin);
      await input.click('[data-column="col_todo"] button[title="Add task"]');
      await input.type(`Lost ${skin}`);
      await input.key('Return');
      await waitFor('the banner', () => js(`return document.querySelector('[role="alert"]') !== null`));
      const hidden = await js(`
        const box = document.querySelector('[role="alert"]').getBoundingClientRect();
        return [...document.querySelectorAll('section[aria-label="Board"] header button, section[aria-label="Board"] h1, section[data-column] header')]
          .filter((e) => { const r = e.getBoundingClientRect(); return r.left < box.right && r.right > box.left && r.top < box.bottom && r.bottom > box.top; })
          .map((e) => e.textContent);`);
      assert.deepEqual(hidden, [], skin);
      await screenshot(`banner-${skin}`);
      await input.click({ text: 'Settings' });
      await waitFor('Settings', () => js(`return document.getElementById('settings-title') !== null`));
      const dimmed = await js(`
        const banner = document.querySelector('[role="alert"]');
        const r = banner.getBoundingClientRect();
        return !banner.contains(document.elementFromPoint(r.left + 4, r.top + r.height / 2));`);
      assert.ok(dimmed, skin);
      await screenshot(`banner-under-dialog-${skin}`);
      await input.key('Escape');
      await input.click('button[aria-label="Dismiss"]');
      // The refused title stays in its field; Escape there lets it go before the next round.
      const title = '[data-column="col_todo"] input[aria-label="Task title"]';
      assert.equal(await js(`return document.querySelector('${title}')?.value`), `Lost ${skin}`);
      await input.click(title);
      await input.key('Escape');
      await waitFor('the add form closed', () => js(`return document.querySelector('${title}') === null`));
    }
  });
});
