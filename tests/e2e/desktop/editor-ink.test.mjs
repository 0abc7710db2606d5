// The note editor and its drawing on the real program, with the display's own mouse and keys:
// the grid on the text's baselines, every format from the toolbar on disk, and a mouse stroke
// drawn, erased and drawn again that survives closing the note and is shown scaled at another
// text size. The engine's pointer handling (capture, coalesced moves, the text area under the
// drawing page, no compatibility mouse events) is what this checks beyond the page in Chromium.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { gridAgainstBaseline, toolbarFormats } from '../support/note-page.mjs';
import { launchOnWorkspace, reloadWith, screenshot as screenshotOf, waitFor } from './harness.mjs';

const notePage = (fontSize) => JSON.stringify({ background: 'lines', fontSize });
const switchTitle = 'Draw with finger or mouse too. Apple Pencil always draws.';
// A drawing of about 2.5 MB, more than one piece of a large reply, each stroke with a member of
// another build's that needs escapes and characters of two to four bytes, so that any text
// cut or decoded wrongly on the way in shows in what is saved back.
const bigDrawing = {
  format: 'harrowmere-ink',
  version: 1,
  unit: 28,
  strokes: Array.from({ length: 3000 }, (_, i) => ({
    id: `big${i}`,
    tool: i % 7 ? 'pen' : 'highlighter',
    color: 'auto',
    size: 3,
    // Forty points a stroke, the strokes a line apart down a page of 3,000 lines.
    points: Array.from({ length: 40 }, (_, k) => [40 + ((i * 37) % 500) + k * 2.25, 40 + i * 28 + (k % 5), 0.5]).flat(),
    label: `Grüße "${i}" \\ 日本 😀 \u2028 \t`,
  })),
};
// A drawing with a raw NUL in a member's text, which JSON does not allow: had the NUL been
// changed or cut on its way in, it would read as a drawing.
const nulDrawing = JSON.stringify({ ...bigDrawing, strokes: bigDrawing.strokes.slice(0, 2) }).replace('Grüße', 'Grü\u0000ße');
// A drawing as the program reads it, and as a sync tool brings it from another machine later.
const synced = (id, y) => ({ id, tool: 'pen', color: '#3b82f6', size: 3, points: [40, y, 0.5, 240, y + 10, 0.5] });
const twoMachines = {
  read: { format: 'harrowmere-ink', version: 1, unit: 28, strokes: [synced('here', 100)] },
  theirs: { format: 'harrowmere-ink', version: 1, unit: 28, strokes: [synced('here', 100), synced('from the laptop', 160)] },
};
// A note of one line of 2 MB, words and a long run without a break.
const oneLine = `${'lorem ipsum dolor sit amet '.repeat(60000)}${'x'.repeat(400000)}`.slice(0, 2 * 1024 * 1024);

describe('note editor and ink on the real program', () => {
  let program;
  let session;
  let input;
  let workspace;

  const inkFile = () => join(workspace, '.harrowmere', 'ink', 'Plan.md.ink.json');
  const storedInk = () => (existsSync(inkFile()) ? JSON.parse(readFileSync(inkFile(), 'utf8')) : null);
  const noteText = () => readFileSync(join(workspace, 'Plan.md'), 'utf8');
  const editorValue = () => session.execute(`return document.querySelector('textarea.note-input').value`);

  // The page element's corner in page coordinates: strokes are stored relative to it.
  const pageCorner = () =>
    session.execute(`const r = document.querySelector('textarea.note-input').parentElement.getBoundingClientRect();
      return { x: r.left, y: r.top };`);

  // Where the first saved stroke is painted, relative to the page, in pixels.
  const savedStrokeBox = () =>
    session.execute(`const path = document.querySelector('svg[data-ink="saved"] path');
      if (!path) return null;
      const box = path.getBoundingClientRect();
      const page = document.querySelector('textarea.note-input').parentElement.getBoundingClientRect();
      return { x: box.left - page.left, y: box.top - page.top, width: box.width, height: box.height };`);

  const assertGridOnBaselines = async (line) => {
    const grid = await session.execute(`return (${gridAgainstBaseline})()`);
    assert.equal(grid.line, line);
    assert.ok(Math.abs((grid.baseline % grid.line) - grid.offset) <= 1, JSON.stringify(grid));
  };

  const assertScaled = (shown, drawn, scale) => {
    for (const side of ['x', 'y', 'width', 'height']) {
      assert.ok(Math.abs(shown[side] / drawn[side] - scale) < 0.01, `${side}: ${JSON.stringify({ drawn, shown, scale })}`);
    }
  };

  const screenshot = (name) => screenshotOf(session, name);

  // The tools and the mode are toggles, which earlier tests may have left either way.
  async function drawWithTheMouse() {
    if (!(await session.execute(`return document.querySelector('button[title="' + arguments[0] + '"]') !== null`, switchTitle))) await input.click({ text: 'Ink' });
    if (!(await session.execute(`return document.querySelector('.note-drawing') !== null`))) await input.click(`button[title="${switchTitle}"]`);
    await waitFor('the drawing page', () => session.execute(`return document.querySelector('.note-drawing') !== null`));
  }

  // Reloads the page with these stored preferences and opens Plan.md from the tree.
  async function reopenWith(preferences) {
    await reloadWith(session, preferences, '[role="treeitem"][title="Plan.md"]');
    await input.click('[role="treeitem"][title="Plan.md"]');
    await waitFor('Plan.md open', () => session.execute(`return document.querySelector('textarea.note-input')?.value.startsWith('# Plan')`));
  }

  before(async () => {
    program = await launchOnWorkspace({
      files: {
        'Plan.md': '# Plan\n',
        'Line.md': oneLine,
        'Big.md': 'Drawn over\n',
        '.harrowmere/ink/Big.md.ink.json': JSON.stringify(bigDrawing),
        'Nul.md': 'Drawn over\n',
        '.harrowmere/ink/Nul.md.ink.json': nulDrawing,
        'Notes/Draw.md': 'Drawn on two machines\n',
        '.harrowmere/ink/Notes/Draw.md.ink.json': JSON.stringify(twoMachines.read),
      },
      ready: '[role="treeitem"][title="Plan.md"]',
    });
    ({ session, input, workspace } = program);
    await reopenWith({ 'harrowmere-note-page-v1': notePage(15), 'harrowmere-skin-v1': 'daylight' });
  });

  after(() => program?.stop());

  it('puts the grid on the baselines and writes every format from the toolbar', async () => {
    await assertGridOnBaselines(28);
    await input.click({ text: 'Toolbar' });
    // Each button hands the focus back to the text, so the keys that follow go there.
    await input.click('textarea.note-input');
    for (const [label, inserted] of toolbarFormats) {
      const typed = await editorValue();
      input.key('ctrl+End', 'Return');
      await waitFor('the new line', async () => (await editorValue()) === `${typed}\n`);
      const before = await editorValue();
      await input.click(`button[aria-label="${label}"]`);
      // The button sets the selection in the next frame.
      const { value, selected } = await waitFor(`${label} in the text, selected`, () =>
        session.execute(`const area = document.querySelector('textarea.note-input');
          const selected = area.value.slice(area.selectionStart, area.selectionEnd);
          return area.value !== arguments[0] && document.activeElement === area && selected !== '' && { value: area.value, selected };`, before),
      );
      assert.ok(value.endsWith(`\n${inserted}`), `${label}: ${JSON.stringify(value)}`);
      assert.ok(inserted.includes(selected), `${label} selects ${JSON.stringify(selected)}`);
    }
    const expected = `# Plan\n\n${toolbarFormats.map(([, inserted]) => inserted).join('\n')}`;
    await waitFor('the formatted note on disk', () => noteText() === expected, 15000);
  });

  it('draws, erases and draws again with the mouse; the stroke stays after closing and scales with the text', async () => {
    await input.click({ text: 'Ink' });
    await input.click(`button[title="${switchTitle}"]`);
    await waitFor('the drawing page', () => session.execute(`return document.querySelector('.note-drawing') !== null`));
    const corner = await pageCorner();
    const at = (x, y) => ({ x: corner.x + x, y: corner.y + y });

    await input.drag(at(120, 400), at(320, 420), { steps: 12 });
    const drawn = await waitFor('the stroke in the ink file', () => storedInk()?.strokes.length === 1 && storedInk(), 15000);
    assert.equal(drawn.unit, 28);
    const [stroke] = drawn.strokes;
    assert.deepEqual([stroke.tool, stroke.simulated], ['pen', true]);
    // Page coordinates become whole display pixels on the way.
    const ends = [...stroke.points.slice(0, 2), ...stroke.points.slice(-3, -1)];
    assert.ok([120, 400, 320, 420].every((expected, i) => Math.abs(ends[i] - expected) <= 1), JSON.stringify(stroke.points));
    // The press drew instead of placing the caret in the text.
    assert.equal(await session.execute(`return document.activeElement.matches('textarea.note-input')`), false);
    await screenshot('editor-ink-desktop-light.png');

    // Steps shorter than the eraser's reach, so that the crossing is touched.
    await input.click('button[aria-label="Eraser (removes whole strokes)"]');
    await input.drag(at(220, 350), at(220, 470), { steps: 24 });
    await waitFor('the ink file removed', () => !existsSync(inkFile()), 15000);
    assert.equal(await savedStrokeBox(), null);

    await input.click('button[aria-label="Pen"]');
    await input.drag(at(120, 300), at(320, 330), { steps: 12 });
    await waitFor('the stroke drawn again', () => storedInk()?.strokes.length === 1, 15000);
    const drawnBox = await savedStrokeBox();

    await input.click('button[aria-label="Close Plan"]');
    await waitFor('the tab closed', () => session.execute(`return document.querySelector('button[aria-label="Close Plan"]') === null`));
    await input.click('[role="treeitem"][title="Plan.md"]');
    await waitFor('the stroke after reopening', () => session.execute(`return document.querySelector('svg[data-ink="saved"] path') !== null`), 15000);
    assertScaled(await savedStrokeBox(), drawnBox, 1);

    await reopenWith({ 'harrowmere-note-page-v1': notePage(20), 'harrowmere-skin-v1': 'midnight' });
    await waitFor('the stroke at text size 20', () => session.execute(`return document.querySelector('svg[data-ink="saved"] path') !== null`), 15000);
    await assertGridOnBaselines(38);
    assertScaled(await savedStrokeBox(), drawnBox, 38 / 28);
    assert.equal(storedInk().unit, 28);
    await screenshot('editor-ink-desktop-dark.png');
  });

  // The engine lays out the text once, in the text area, whose content reaches six lines below
  // the page; the page takes its height from there.
  it('keeps the page as tall as typed lines, wrapped and not, and shrinks it when they go', async () => {
    await reopenWith({ 'harrowmere-note-page-v1': notePage(15), 'harrowmere-skin-v1': 'midnight' });
    assert.equal(await session.execute(`return document.querySelector('.note-drawing')`), null);
    const geometry = () =>
      session.execute(`const area = document.querySelector('textarea.note-input');
        const line = parseFloat(getComputedStyle(area).lineHeight);
        return { page: area.parentElement.getBoundingClientRect().height, text: area.scrollHeight - 6 * line,
          ownScroll: area.scrollTop, overhang: area.scrollHeight - area.clientHeight, line };`);
    await input.click('textarea.note-input');
    await input.key('ctrl+End', 'Return');
    // One line long enough to wrap, then fourteen short ones: past the page's twelve spare lines.
    await input.type('Grüße 日本語 '.repeat(9).trim());
    for (let i = 0; i < 14; i += 1) await input.key('Return');
    await input.type('Ende');
    const typed = await waitFor('the typed lines', async () => {
      const now = await geometry();
      // The page stands on the text once the content reaches exactly six lines below it.
      return (await editorValue()).endsWith('\n\nEnde') && Math.abs(now.overhang - 6 * now.line) < 2 && now;
    });
    assert.ok(Math.abs(typed.page - typed.text) < 2, JSON.stringify(typed));
    assert.equal(typed.ownScroll, 0);
    await screenshot('editor-lines-desktop-dark.png');

    for (let i = 0; i < 18; i += 1) await input.key('BackSpace');
    const shrunk = await waitFor('the lines removed', async () => {
      const now = await geometry();
      return (await editorValue()).endsWith('日本語') && now.page < typed.page - 13 * now.line && now;
    });
    assert.ok(shrunk.page >= shrunk.text - 1 && shrunk.ownScroll === 0, JSON.stringify(shrunk));
    await reopenWith({ 'harrowmere-note-page-v1': notePage(15), 'harrowmere-skin-v1': 'daylight' });
    await screenshot('editor-lines-desktop-light.png');
  });

  it('lays a note of one line of 2 MB out as one wrapped line', async () => {
    await input.click('[role="treeitem"][title="Line.md"]');
    await waitFor('the long line in the text area', () => session.execute(`return document.querySelector('textarea.note-input')?.value.length === arguments[0]`, oneLine.length), 120000);
    const laid = await session.execute(`const area = document.querySelector('textarea.note-input');
      const style = getComputedStyle(area);
      const context = document.createElement('canvas').getContext('2d');
      context.font = style.fontSize + ' ' + style.fontFamily;
      const line = parseFloat(style.lineHeight);
      const width = area.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      return { line, perRow: Math.floor(width / context.measureText('x').width), height: area.scrollHeight,
        page: area.parentElement.getBoundingClientRect().height };`);
    // A line above, eighteen below: the rest are the rows of the one line, full but for where a
    // word moved on to the next.
    const rows = laid.height / laid.line - 19;
    const full = Math.ceil(oneLine.length / laid.perRow);
    assert.ok(laid.perRow > 40 && rows >= full && rows < full * 1.2, JSON.stringify({ ...laid, rows, full }));
    assert.ok(Math.abs(laid.page - (laid.height - 6 * laid.line)) < 2, JSON.stringify(laid));
  });

  it('opens a drawing larger than one reply whole: a stroke drawn over it saves every stroke as it was', async () => {
    const bigFile = join(workspace, '.harrowmere', 'ink', 'Big.md.ink.json');
    await input.click('[role="treeitem"][title="Big.md"]');
    await waitFor('the drawing shown', () => session.execute(`return document.querySelector('svg[data-ink="saved"] path') !== null`), 120000);
    await drawWithTheMouse();
    const corner = await pageCorner();
    await input.drag({ x: corner.x + 100, y: corner.y + 200 }, { x: corner.x + 300, y: corner.y + 230 }, { steps: 12 });
    const stored = await waitFor('the new stroke saved', () => {
      const now = JSON.parse(readFileSync(bigFile, 'utf8'));
      return now.strokes.length === bigDrawing.strokes.length + 1 && now;
    }, 60000);
    assert.deepEqual(stored.strokes.slice(0, -1), bigDrawing.strokes);
  });

  it('reads a drawing with a NUL in it whole, as unreadable, and leaves its file alone', async () => {
    await input.click('[role="treeitem"][title="Nul.md"]');
    const notice = "This note's drawing file could not be read. It was left untouched and drawing is off for this note.";
    await waitFor('the notice', () => session.execute('return document.body.innerText.includes(arguments[0])', notice), 30000);
    assert.equal(await session.execute(`return document.querySelector('svg[data-ink="saved"] path') === null`), true);
    assert.equal(readFileSync(join(workspace, '.harrowmere', 'ink', 'Nul.md.ink.json'), 'utf8'), nulDrawing);
  });

  it("keeps another program's version of a drawing before a stroke drawn here replaces it, and says where", async () => {
    const ink = join(workspace, '.harrowmere', 'ink', 'Notes', 'Draw.md.ink.json');
    const recovery = join(workspace, '.harrowmere', 'recovery');
    await input.click('[role="treeitem"][title="Notes"]');
    await input.click('[role="treeitem"][title="Notes/Draw.md"]');
    await waitFor('the drawing shown', () => session.execute(`return document.querySelectorAll('svg[data-ink="saved"] path').length === 1`), 15000);
    // A sync tool brings the other machine's stroke while the note is open.
    writeFileSync(ink, JSON.stringify(twoMachines.theirs));
    await drawWithTheMouse();
    const corner = await pageCorner();
    await input.drag({ x: corner.x + 100, y: corner.y + 300 }, { x: corner.x + 300, y: corner.y + 330 }, { steps: 12 });
    const mine = await waitFor('the new stroke saved', () => {
      const now = JSON.parse(readFileSync(ink, 'utf8'));
      return now.strokes.length === 2 && now.strokes[1].id !== 'from the laptop' && now;
    }, 15000);
    assert.deepEqual(mine.strokes[0], twoMachines.read.strokes[0]);
    const kept = readdirSync(recovery).filter((name) => name.startsWith('Draw.md.ink.json.previous-') && name.endsWith('.bak'));
    assert.equal(kept.length, 1, readdirSync(recovery).join(', '));
    assert.deepEqual(JSON.parse(readFileSync(join(recovery, kept[0]), 'utf8')), twoMachines.theirs);
    const told = `The drawing was changed outside Harrowmere. That version was kept in .harrowmere/recovery/${kept[0]} before yours was saved.`;
    await waitFor('the tab to say where', () => session.execute('return document.body.innerText.includes(arguments[0])', told));
    await screenshot('editor-ink-kept-desktop-light.png');
  });
});
