// A flood from outside while the user types, in the real program with real keys: another
// program creates 40,000 notes in a new folder, creates the open Daily note's file while it
// holds typed words not yet saved, and moves the folder of another open note away and back.
// Afterwards every character that reached the editor and every outside text is on disk, in a
// note, a conflict copy or the recovery folder; the other open note is back unharmed; the tree
// lists the new notes. How long the window went without answering (the page's heartbeat, and
// the gaps between keys that arrived 60 ms apart) is measured and reported, never asserted.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join, relative } from 'node:path';
import { after, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { answerProbe, largestGap, startBurst } from '../support/answer-gaps.mjs';
import { launchOnWorkspace, waitFor } from './harness.mjs';

const editor = 'textarea.note-input';
const floodCount = 40000;
const outsideDaily = 'Written by the sync tool before the first save.\n';

function localDate(moment = new Date()) {
  const pad = (n) => String(n).padStart(2, '0');
  return `${moment.getFullYear()}-${pad(moment.getMonth() + 1)}-${pad(moment.getDate())}`;
}

// Every text file below `folder`, hidden folders included (the recovery folder is one).
function allTexts(folder) {
  const out = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) {
        if (entry.name !== 'Flood') walk(path);
      } else out.push({ path: relative(folder, path), text: readFileSync(path, 'utf8') });
    }
  };
  walk(folder);
  return out;
}

describe('an outside flood while typing', () => {
  let program = null;
  after(async () => {
    await program?.stop().catch(() => {});
  });

  it('keeps every typed character and every outside text, and brings the moved note back', async () => {
    const date = localDate();
    const dailyPath = `Daily/${date.slice(0, 4)}/${date.slice(5, 7)}/${date}.md`;
    program = await launchOnWorkspace({ files: { 'Projects/Plan.md': 'Plan base\n' }, ready: editor });
    const { input, session, workspace, dirs } = program;
    const tabMark = (path) => session.execute(`return document.querySelector('[role="tab"][title="' + arguments[0] + '"]')?.textContent ?? null`, path);

    // The other open note, then back to today's Daily note, still absent on disk.
    await input.click('[role="treeitem"][title="Projects"]');
    await input.click('[role="treeitem"][title="Projects/Plan.md"]');
    await waitFor('the note', async () => (await session.execute(`return document.querySelector('${editor}').value`)) === 'Plan base\n');
    await input.click(`[role="tab"][title="${dailyPath}"]`);
    await waitFor('the Daily note', async () => (await session.execute(`return document.querySelector('${editor}').value`)) === '');
    await input.click(editor);
    await session.execute(answerProbe(editor));

    // About 20 s of keys without a pause (letters and digits only: no key of them could
    // answer a dialog for the user).
    const typed = Array.from({ length: 80 }, (_, i) => `k${String(i).padStart(3, '0')}`).join('');
    const typing = spawn('xdotool', ['type', '--delay', '60', typed], { env: dirs.env, stdio: 'ignore' });
    const typingDone = new Promise((resolve, reject) =>
      typing.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`xdotool type ended with ${code}`)))),
    );

    // The outside work follows a schedule over the keys, as another program's would; the pauses
    // pace it and stand in for no event.
    const started = Date.now();
    const at = (ms) => sleep(Math.max(0, ms - (Date.now() - started)));
    await at(1000);
    const burst = startBurst(join(workspace, 'Flood'), floodCount);
    await at(2500);
    mkdirSync(join(workspace, dailyPath, '..'), { recursive: true });
    writeFileSync(join(workspace, dailyPath), outsideDaily);
    await at(8000);
    renameSync(join(workspace, 'Projects'), join(workspace, 'Projects-away'));
    await at(10000);
    renameSync(join(workspace, 'Projects-away'), join(workspace, 'Projects'));
    await typingDone;
    const floodDone = await burst.ended;

    await waitFor('the last keys in the page', () => session.execute(`return window.__answers.keys.length >= arguments[0]`, typed.length), 30000);
    // The lists catch up with the burst once it is over (the tree is built from them).
    await waitFor(
      'every new note listed',
      () => session.execute(`return window.__answers.listings.some((listing) => listing.count >= arguments[0])`, floodCount + 1),
      60000,
    );
    const record = await session.execute('return window.__answers');
    const listedAfterBurstMs = record.listings.find((listing) => listing.count >= floodCount + 1).at - floodDone;
    const reached = record.inserted.join('');
    console.log(
      `flood: heartbeat largest gap ${largestGap(record.beats)} ms over ${record.beats.length} beats; ` +
        `largest gap between keys typed 60 ms apart ${largestGap(record.keys.map((key) => key.at))} ms; ` +
        `${reached.length} of ${typed.length} keys reached the editor; all ${floodCount} new notes listed ` +
        `${listedAfterBurstMs} ms after the burst ended; load average ${loadavg()[0].toFixed(1)}`,
    );
    // Keys are refused only by a dialog that has the focus; those that reached the editor are whole and in order.
    assert.ok(typed.includes(reached) || reached === typed, `the editor got keys out of order: ${reached}`);

    // The Daily note was made outside while it held unsaved words: a conflict, whose words the
    // user keeps as a copy. (Whether the first save can overtake the report of the file is the
    // save's own rule: then the native side refuses it, and the same conflict follows.)
    const conflict = '[role="dialog"][aria-label="This file changed outside Harrowmere."]';
    await waitFor('the conflict of the Daily note', () => session.execute(`return document.querySelector(arguments[0]) !== null`, conflict));
    await input.click({ text: 'Save current version as a copy' });
    let copyPath = null;
    const findCopy = () => {
      copyPath = allTexts(workspace).find((file) => file.path !== dailyPath && file.text.includes(reached))?.path ?? null;
      return copyPath !== null;
    };
    await waitFor('the copy', findCopy, 20000).catch(
      async (error) => {
        // What the page and the disk held instead: a copy that never came is a lost text, and
        // the failure must say where the words went.
        const shown = await session.execute(
          `return { editor: document.querySelector(arguments[0])?.value ?? null,
                    said: [...document.querySelectorAll('[role="status"], [role="alert"], [role="dialog"]')].map((e) => e.textContent.slice(0, 300)) }`,
          editor,
        );
        const files = allTexts(workspace).map((file) => `${file.path}: ${JSON.stringify(file.text.slice(0, 200))}`);
        throw new Error(`${error.message}; reached ${JSON.stringify(reached)}; page ${JSON.stringify(shown)}; files ${files.join(' | ')}`);
      },
    );

    // The copy's row comes into the tree above the Flood folder when its folder is open: a click
    // aimed before it comes lands on the row it pushes into the folder's place.
    await waitFor('the copy in the tree', () =>
      session.execute(
        `const [copy, folder] = arguments;
         return document.querySelector('[role="treeitem"][title="' + copy + '"]') !== null ||
           document.querySelector('[role="treeitem"][title="' + folder + '"][aria-expanded="true"]') === null;`,
        copyPath,
        copyPath.split('/').slice(0, -1).join('/'),
      ),
    );

    // The tree shows them all.
    const floodRow = '[role="treeitem"][title="Flood"]';
    await input.click(floodRow);
    await waitFor(
      'every new note in the tree',
      () => session.execute(`return document.querySelector('[role="tree"]').offsetHeight >= arguments[0] * 28`, floodCount),
      30000,
    );

    // The other open note: its folder went away and came back; its tab is not paused.
    await waitFor('the moved note back in its tab', async () => (await tabMark('Projects/Plan.md')) === 'Plan', 20000);
    assert.equal(readFileSync(join(workspace, 'Projects/Plan.md'), 'utf8'), 'Plan base\n');
    assert.equal(existsSync(join(workspace, 'Projects-away')), false);

    // On disk: the outside text in its note, the typed words in the copy, nothing lost.
    const texts = allTexts(workspace);
    assert.ok(texts.some((file) => file.text.includes(outsideDaily)), 'the outside Daily text is gone');
    assert.equal(readFileSync(join(workspace, dailyPath), 'utf8'), outsideDaily);
    assert.equal(readdirSync(join(workspace, 'Flood')).length, floodCount);
  });
});
