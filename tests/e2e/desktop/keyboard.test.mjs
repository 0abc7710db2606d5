// The keyboard on the real program, with real keys from the display: every shortcut as this
// engine names its keys, the caret in the note after each way of opening one, Escape in every
// dialog and overlay wherever the focus is, the Board's add form and its cards moved by keys, and
// no engine menu over the page outside text fields.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { boardTask as task } from '../support/home.mjs';
import { launchOnWorkspace, screenshot, waitFor } from './harness.mjs';

const editor = 'textarea.note-input';

describe('the keyboard on the real program', () => {
  let program;
  let session;
  let input;
  let folder;

  const read = (relative) => (existsSync(join(folder, relative)) ? readFileSync(join(folder, relative), 'utf8') : null);
  const query = (script, ...args) => session.execute(script, ...args);
  const exists = (selector) => query('return document.querySelector(arguments[0]) !== null', selector);
  // A tab's title, without the mark of unsaved text.
  const activeTab = () => query(`return document.querySelector('[role="tab"][aria-selected="true"]')?.textContent.replace(/ •$/, '') ?? null`);
  const tabs = () => query(`return [...document.querySelectorAll('[role="tab"]')].map((tab) => tab.textContent.replace(/ •$/, ''))`);
  const focusedMatches = (selector) => query('return document.activeElement?.matches(arguments[0]) === true', selector);
  const editorValue = () => query('return document.querySelector(arguments[0])?.value ?? null', editor);
  const dialogOpen = (name) =>
    query(`return [...document.querySelectorAll('[role="dialog"]')].some((d) => (d.getAttribute('aria-label') ?? d.textContent).includes(arguments[0]))`, name);

  /** Types only once the note's text area has the focus by itself, and sees the keys arrive. */
  async function typeIntoNote(text) {
    await waitFor('the caret in the note', () => focusedMatches(editor));
    await input.type(text);
    await waitFor(`"${text}" in the note`, async () => (await editorValue())?.includes(text)).catch(async (error) => {
      const seen = await query('return [document.activeElement?.outerHTML.slice(0, 80), document.querySelector(arguments[0])?.value]', editor);
      throw new Error(`${error.message} (focus on ${seen[0]}, text ${JSON.stringify(seen[1])})`);
    });
  }

  // Every window on the display: the program's own, its tooltips and any menu it pops up.
  const windowCount = () =>
    spawnSync('xdotool', ['search', '--onlyvisible', '--class', '.*'], { env: program.dirs.env, encoding: 'utf8' })
      .stdout.split('\n')
      .filter(Boolean).length;
  // The windows on the display with the pointer resting where nothing has a tooltip (the note's
  // text): a tooltip shown before has gone once the window has handled the move.
  async function quietWindows() {
    await input.moveTo(editor);
    await input.settled();
    return windowCount();
  }

  before(async () => {
    program = await launchOnWorkspace({
      files: { 'Notes/Plan.md': 'Plan\n', 'Notes/Links.md': 'See [[Neu]]\n', 'Projects/Alpha.md': 'Alpha\n' },
      board: [task('a', 'Write agenda', 'col_todo', 1), task('b', 'Book room', 'col_todo', 2), task('c', 'Draft plan', 'col_doing', 1)],
      ready: editor,
    });
    ({ session, input, workspace: folder } = program);
  });

  after(() => program?.stop());

  it('puts the caret in the note opened from the tree, the search, the Calendar and a wiki link', async () => {
    await input.click('[role="treeitem"][title="Notes"]');
    await input.click('[role="treeitem"][title="Notes/Plan.md"]');
    await waitFor('Plan', async () => (await activeTab()) === 'Plan');
    await typeIntoNote('Eins ');

    await input.click('input[aria-label="Search Workspace"]');
    await input.type('Alpha');
    const alphaResult = '[aria-label="Workspace search results"] button[title="Projects/Alpha.md"]';
    await waitFor('the result', () => exists(alphaResult));
    await input.click(alphaResult);
    await waitFor('Alpha', async () => (await activeTab()) === 'Alpha');
    await typeIntoNote('Zwei ');
    await input.click('input[aria-label="Search Workspace"]');
    input.key('Escape');

    const today = new Date();
    const other = new Date(today.getFullYear(), today.getMonth(), today.getDate() === 1 ? 2 : 1);
    const otherKey = `${other.getFullYear()}-${String(other.getMonth() + 1).padStart(2, '0')}-${String(other.getDate()).padStart(2, '0')}`;
    await input.click(`aside[aria-label="Calendar pane"] button[aria-label="${otherKey}"]`);
    await waitFor('the other day', async () => (await query('return document.querySelector("header h1")?.textContent ?? ""')).endsWith(`${otherKey}.md`));
    await typeIntoNote('Drei');
    // Its first save makes the day's note and its folders, which the tree then shows above the
    // notes: a click aimed before they come would land on one of them.
    await waitFor('the other day in the tree', () => exists(`[role="treeitem"][title$="/${otherKey}.md"]`));

    await input.click('[role="treeitem"][title="Notes/Links.md"]');
    await waitFor('Links', async () => (await activeTab()) === 'Links');
    await waitFor('the tasks and links', () => exists('details > summary'));
    await input.click('details > summary');
    await waitFor('the link', async () => (await query(`return [...document.querySelectorAll('details button')].map((b) => b.textContent)`)).includes('+ [[Neu]]'));
    await input.click({ text: '+ [[Neu]]' });
    await waitFor('the new note', async () => (await activeTab()) === 'Neu');
    await typeIntoNote('Vier');
    await waitFor('the new note on disk', () => read('Notes/Neu.md') === 'Vier');
    await waitFor('the new note in the tree', () => exists('[role="treeitem"][title="Notes/Neu.md"]'));
    assert.equal(read('Notes/Plan.md'), 'Eins Plan\n');
    assert.equal(read('Projects/Alpha.md'), 'Zwei Alpha\n');
  });

  it('acts on Ctrl+T, Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+W, Ctrl+\\, F2, Escape, Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y, the caret following', async () => {
    input.key('ctrl+t');
    await waitFor('the draft', async () => (await activeTab()) === 'Untitled');
    await typeIntoNote('Entwurf');
    const list = await tabs();
    const before = list[list.length - 2];
    input.key('ctrl+shift+Tab');
    await waitFor('the tab before', async () => (await activeTab()) === before).catch(async (error) => {
      throw new Error(`${error.message}: ${before} expected, tabs ${JSON.stringify(await tabs())}, active ${await activeTab()}`);
    });
    await waitFor('the caret in that note', () => focusedMatches(editor));
    input.key('ctrl+Tab');
    await waitFor('the draft again', async () => (await activeTab()) === 'Untitled');
    await typeIntoNote(' mehr');

    // The draft asks for a name; naming it there leaves the caret in its text.
    input.key('ctrl+w');
    await waitFor('the draft dialog', () => focusedMatches('input[aria-label="Draft filename"]'));
    await input.type('Benannt');
    input.key('Return');
    await waitFor('the named note', async () => (await activeTab()) === 'Benannt');
    await typeIntoNote(' fertig');
    await waitFor('the named note on disk', () => read('Notes/Benannt.md') === 'Entwurf mehr fertig');
    // Listed above Plan, which a later click aims at.
    await waitFor('the named note in the tree', () => exists('[role="treeitem"][title="Notes/Benannt.md"]'));

    input.key('F2');
    await waitFor('the name field', () => focusedMatches('input[aria-label="Note filename"]'));
    input.key('Escape');
    await waitFor('the name field to close', async () => !(await exists('input[aria-label="Note filename"]')));

    await input.click(editor);
    const start = await editorValue();
    await input.type('xy');
    await waitFor('xy', async () => (await editorValue()) === `${start}xy`);
    const undone = async () => {
      const value = await editorValue();
      return value.length < start.length + 2 && `${start}xy`.startsWith(value);
    };
    input.key('ctrl+z');
    await waitFor('Ctrl+Z to undo', undone);
    input.key('ctrl+shift+z');
    await waitFor('Ctrl+Shift+Z to redo', async () => (await editorValue()) === `${start}xy`);
    input.key('ctrl+z');
    await waitFor('Ctrl+Z to undo again', undone);
    input.key('ctrl+y');
    await waitFor('Ctrl+Y to redo', async () => (await editorValue()) === `${start}xy`);

    const count = (await tabs()).length;
    input.key('ctrl+w');
    await waitFor('the tab to close', async () => (await tabs()).length === count - 1 && !(await tabs()).includes('Benannt'));
    await typeIntoNote('Weiter');

    input.key('ctrl+backslash');
    await waitFor('the sidebar to hide', async () => !(await exists('aside[aria-label="Sidebar"]')));
    input.key('ctrl+backslash');
    await waitFor('the sidebar back', () => exists('aside[aria-label="Sidebar"]'));
  });

  it('closes every dialog with Escape wherever the focus is in it', async () => {
    // The folder dialog, the focus moved from its field to its buttons.
    await input.click('button[aria-label="New folder"]');
    await waitFor('the folder dialog', () => focusedMatches('[role="dialog"] input'));
    input.key('Tab');
    await waitFor('the focus on a button', () => focusedMatches('[role="dialog"] button'));
    input.key('Escape');
    await waitFor('the folder dialog to close', async () => !(await dialogOpen('New folder')));

    // "Save untitled note?", the focus on Discard: Escape keeps the draft.
    input.key('ctrl+t');
    await typeIntoNote('Nur ein Entwurf');
    input.key('ctrl+w');
    await waitFor('the draft dialog', () => focusedMatches('input[aria-label="Draft filename"]'));
    input.key('Tab', 'Tab');
    await waitFor('the focus on Discard', async () => (await query('return document.activeElement.textContent')) === 'Discard');
    input.key('Escape');
    await waitFor('the draft dialog to close', async () => !(await dialogOpen('Save untitled note?')));
    assert.equal(await editorValue(), 'Nur ein Entwurf');

    // The conflict of a note removed outside, after a click on the dialog's text took the focus
    // from its buttons: Escape puts it away, and choosing the tab brings it back.
    await input.click('[role="treeitem"][title="Notes/Plan.md"]');
    await waitFor('Plan', async () => (await activeTab()) === 'Plan');
    rmSync(join(folder, 'Notes/Plan.md'));
    await waitFor('the conflict', () => dialogOpen('This file was removed outside Harrowmere.'));
    await input.click('[role="dialog"] p');
    input.key('Escape');
    await waitFor('the conflict dialog to go', async () => !(await dialogOpen('removed outside')));
    assert.equal(await activeTab(), 'Plan !');
    await input.click('[role="tab"][aria-selected="true"]');
    await waitFor('the conflict dialog again', () => dialogOpen('removed outside'));
    await input.click({ text: 'Recreate file' });
    await waitFor('the note back on disk', () => read('Notes/Plan.md') === 'Eins Plan\n');

    // Settings, the focus moved along its controls.
    await input.click({ text: 'Settings' });
    await waitFor('Settings', () => exists('[aria-labelledby="settings-title"]'));
    input.key('Tab', 'Tab', 'Tab');
    input.key('Escape');
    await waitFor('Settings to close', async () => !(await exists('[aria-labelledby="settings-title"]')));
  });

  it('shows no engine menu outside text fields, by keyboard or mouse, and keeps it in text fields', async () => {
    const folderRow = '[role="treeitem"][title="Projects"]';
    for (const key of ['shift+F10', 'Menu']) {
      await input.click(folderRow);
      await waitFor('the folder row focused', () => focusedMatches(folderRow));
      const alone = await quietWindows();
      input.key(key);
      await waitFor(`the folder menu from ${key}`, () => exists('[role="menu"]'));
      await input.settled();
      assert.equal(windowCount(), alone, `no engine menu from ${key}`);
      input.key('Escape');
      await waitFor('the folder menu to close', async () => !(await exists('[role="menu"]')));
      assert.equal(windowCount(), alone);
    }

    const alone = await quietWindows();
    for (const target of ['aside[aria-label="Calendar pane"] h2', '[role="tab"][aria-selected="true"]']) {
      await input.rightClick(target);
      await input.settled();
      assert.equal(windowCount(), alone, `no menu over ${target}`);
    }
    await input.rightClick(editor);
    await waitFor('the editing menu in the note', () => windowCount() > alone);
    input.key('Escape');
    await waitFor('the menu to close', () => windowCount() === alone);
  });
  it('marks every control reached with Tab, in all eight skins', async () => {
    // What has the focus, and how its mark stands out from what lies behind it (WCAG contrast).
    const mark = () =>
      query(`
        const el = document.activeElement;
        const style = getComputedStyle(el);
        const rgb = (c) => (c.match(/[\\d.]+/g) || []).map(Number);
        let behind = [255, 255, 255];
        for (let n = el.parentElement; n; n = n.parentElement) {
          const c = rgb(getComputedStyle(n).backgroundColor);
          if (c.length === 3 || (c.length === 4 && c[3] === 1)) { behind = c; break; }
        }
        const lum = (c) => {
          const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
          return 0.2126 * f(c[0]) + 0.7152 * f(c[1]) + 0.0722 * f(c[2]);
        };
        const [hi, lo] = [lum(rgb(style.outlineColor)), lum(behind)].sort((a, b) => b - a);
        return {
          element: el,
          name: el.getAttribute('aria-label') || el.textContent.trim().slice(0, 30) || el.tagName,
          textField: el.matches('textarea, input:not([type=checkbox]):not([type=radio])'),
          style: style.outlineStyle,
          width: parseFloat(style.outlineWidth),
          contrast: (hi + 0.05) / (lo + 0.05),
        };`);
    const marked = (stop, where) => {
      if (stop.textField) return;
      assert.equal(stop.style, 'solid', `${stop.name} in ${where} has a focus mark`);
      assert.ok(stop.width >= 2, `${stop.name} in ${where}: mark ${stop.width}px wide`);
      assert.ok(stop.contrast >= 3, `${stop.name} in ${where}: mark contrast ${stop.contrast.toFixed(2)}`);
    };
    const tabThrough = async (count, where) => {
      let last = await query('return document.activeElement');
      for (let i = 0; i < count; i++) {
        input.key('Tab');
        await waitFor('the focus to move', async () => (await query('return document.activeElement !== arguments[0]', last)) === true);
        const stop = await mark();
        last = stop.element;
        marked(stop, where);
      }
    };
    // The display itself: the engine's own snapshots leave focus marks out.
    const shoot = (name) => screenshot(session, name, { display: program.dirs });
    const skins = {
      midnight: 'dark',
      'graphite-orange': 'dark',
      'noir-red': 'dark',
      'obsidian-violet': 'dark',
      daylight: 'light',
      white: 'light',
      paper: 'light',
      'violet-light': 'light',
    };
    for (const [skin, mode] of Object.entries(skins)) {
      await query(
        `document.documentElement.classList.toggle('dark', arguments[1] === 'dark');
         document.documentElement.setAttribute('data-skin', arguments[0]);`,
        skin,
        mode,
      );
      // The sidebar, the tab strip and the note's header.
      await input.click('input[aria-label="Search Workspace"]');
      await tabThrough(16, skin);
      if (skin === 'midnight' || skin === 'daylight') {
        await shoot(`keyboard-focus-${skin}.png`);
        await input.click({ text: 'Settings' });
        await waitFor('Settings', () => exists('[aria-labelledby="settings-title"]'));
        await input.click('[aria-labelledby="settings-title"] input');
        await tabThrough(4, `${skin} Settings`);
        await shoot(`keyboard-focus-${skin}-settings.png`);
        input.key('Escape');
        await waitFor('Settings to close', async () => !(await exists('[aria-labelledby="settings-title"]')));
      }
    }
    await query(`document.documentElement.classList.add('dark'); document.documentElement.setAttribute('data-skin', 'midnight');`);
  });

  it('on the Board: Enter in a blank add form closes it, the task detail and the meeting take Escape, Ctrl+Enter saves', async () => {
    await input.click({ text: 'Board' });
    await waitFor('the cards', () => exists('[data-task-id="a"]'));
    const boardFile = join(folder, '.harrowmere', 'board.json');
    const stored = () => JSON.parse(readFileSync(boardFile, 'utf8')).tasks;

    await input.click('section[aria-label="Todo"] button[aria-label="Add task"]');
    await waitFor('the add form', () => focusedMatches('input[aria-label="Task title"]'));
    await input.type('   ');
    input.key('Return');
    await waitFor('the form to close', async () => !(await exists('input[aria-label="Task title"]')));
    assert.equal(stored().length, 3);

    await input.click('[data-task-id="b"] .line-clamp-2');
    await waitFor('the task detail', () => focusedMatches('[role="dialog"] input[aria-label="Title"]'));
    input.key('End');
    await input.type(' für alle');
    input.key('ctrl+Return');
    await waitFor('the title saved', () => stored().find((t) => t.id === 'b')?.title === 'Book room für alle');
    input.key('Tab');
    input.key('Escape');
    await waitFor('the detail to close', async () => !(await dialogOpen('Task')));

    await input.click({ text: 'Meeting' });
    await waitFor('the meeting overlay', () => dialogOpen('Meeting in progress'));
    input.key('Escape');
    await waitFor('the overlay to close', async () => !(await dialogOpen('Meeting in progress')));
    await input.click('button[aria-label="End meeting"]');
  });

  it('moves a Board card with space and the arrows, writing what a drag writes; Escape cancels', async () => {
    const boardFile = join(folder, '.harrowmere', 'board.json');
    const columns = () => {
      const tasks = JSON.parse(readFileSync(boardFile, 'utf8')).tasks;
      const of = (column) =>
        tasks
          .filter((t) => t.column === column)
          .sort((x, y) => x.sortOrder - y.sortOrder)
          .map((t) => t.id)
          .join('');
      return `${of('col_todo')}|${of('col_doing')}|${of('col_done')}`;
    };
    const shown = () =>
      query(`return ['col_todo', 'col_doing', 'col_done']
        .map((c) => [...document.querySelectorAll('[data-drop-area="' + c + '"] [data-task-id]')].map((e) => e.dataset.taskId).join(''))
        .join('|')`);
    // Written, drawn, and nothing held up any more.
    const landed = (expected) => async () =>
      columns() === expected && (await shown()) === expected && (await query(`return document.querySelector('.opacity-40') === null`));
    const handleOf = (id) => `[data-task-id="${id}"] [aria-label="Drag to reorder"]`;
    // A press without movement only focuses the handle.
    await input.click(handleOf('a'));
    await waitFor('the handle focused', () => focusedMatches(handleOf('a')));
    // What the drag tells a screen reader: the card it is over changes in an update after the
    // arrow key's, and a drop taken before it lands where the card was picked up.
    const overSomethingElse = (id) =>
      query(
        `return /was moved over droppable area (.+)\\.$/.exec(document.querySelector('[id^="DndLiveRegion"]')?.textContent ?? '')?.[1] ?? null`,
      ).then((over) => over !== null && over !== id);
    // Space picks the card up (it dims while held); the last key follows once the arrow has
    // moved it over another card or column.
    const drag = async (move, last) => {
      input.key('space');
      await waitFor('the card held', () => query(`return document.querySelector('.opacity-40') !== null`));
      // The drag listens for its keys only from a task it queues as it picks the card up; an
      // arrow that comes first is lost. A task queued after that one has run once it has.
      await query('return new Promise((resolve) => setTimeout(() => resolve(true), 0))');
      input.key(move);
      await waitFor(`the card moved ${move}`, () => overSomethingElse('a'));
      input.key(last);
    };
    await drag('Down', 'space');
    await waitFor('a below b', landed('ba|c|'));
    await waitFor('the handle still focused', () => focusedMatches(handleOf('a')));
    await drag('Right', 'space');
    await waitFor('a in In Progress', landed('b|ca|'));
    await waitFor('the handle focused in its new column', () => focusedMatches(handleOf('a')));
    await drag('Right', 'Escape');
    await waitFor('the cancelled drag to end', landed('b|ca|'));
    await waitFor('the handle focused after the cancel', () => focusedMatches(handleOf('a')));
    await drag('Right', 'space');
    await waitFor('a in Done', landed('b|c|a'));
  });
});
