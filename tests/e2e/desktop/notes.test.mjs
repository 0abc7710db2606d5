// The Notes view on the real program, typed for real: non-ASCII text reaches the disk, Ctrl+Z
// undoes, and quitting right after typing in two tabs keeps both.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { buildDir, writeFiles } from '../support/home.mjs';
import { RealInput } from '../support/real-input.mjs';
import { artifacts, driverFor, isRunning, makeHome, programPid, waitFor } from './harness.mjs';

function todayPath() {
  const now = new Date();
  const pad = (n) => String(n).padStart(2, '0');
  const date = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
  return `Daily/${date.slice(0, 4)}/${date.slice(5, 7)}/${date}.md`;
}

describe('notes on the real program', () => {
  let dirs;
  let wd;
  let session;
  let input;
  let folder;
  const read = (relative) => (existsSync(join(folder, relative)) ? readFileSync(join(folder, relative), 'utf8') : null);
  const editorValue = () => session.execute(`return document.querySelector('textarea.note-input').value`);

  before(async () => {
    dirs = makeHome();
    folder = join(dirs.home, 'Journal');
    writeFiles(folder, { 'Plan.md': 'Plan\n' });
    const activated = spawnSync(join(buildDir, 'bin', 'harrowmere-invoke'), {
      env: dirs.env,
      input: `${JSON.stringify({ cmd: 'activate_workspace', args: { path: folder, allowNonEmpty: true } })}\n`,
      encoding: 'utf8',
    });
    assert.match(activated.stdout, /^\{"ok":/m, activated.stderr);
    wd = await driverFor(dirs);
    session = await wd.launch();
    await waitFor('the editor', () => session.execute(`return document.querySelector('textarea.note-input') !== null`), 30000);
    input = await RealInput.attach(session, dirs);
  });

  after(async () => {
    await wd?.stop();
    await dirs?.remove();
  });

  it("types into today's note, undoes with Ctrl+Z, and keeps two tabs' last typing on quit", async () => {
    const tabs = await session.execute(`return [...document.querySelectorAll('[role="tab"]')].map((tab) => tab.textContent)`);
    assert.deepEqual(tabs, ['Today']);
    await input.click('textarea.note-input');
    await input.type('Grüße 日本語');
    await waitFor('the Daily note on disk', () => read(todayPath()) === 'Grüße 日本語', 4000);

    await input.key('ctrl+z');
    await waitFor('the undone text', async () => (await editorValue()) !== 'Grüße 日本語');
    const undone = await editorValue();
    await waitFor('the undone text on disk', () => read(todayPath()) === undone, 4000);

    await sleep(300);
    mkdirSync(artifacts, { recursive: true });
    writeFileSync(join(artifacts, 'notes-desktop-dark.png'), await session.screenshot());

    // Typing in two tabs, then quitting before either autosave has run.
    await input.type(' eins');
    await input.click('[role="treeitem"][title="Plan.md"]');
    await waitFor('the Plan tab', () => session.execute(`return document.querySelector('textarea.note-input')?.value === 'Plan\\n'`));
    await input.click('textarea.note-input');
    await input.key('ctrl+End');
    await input.type('zwei');
    // The keys have reached the page; no autosave has run yet.
    await waitFor('the typed text in the page', async () => (await editorValue()) === 'Plan\nzwei');
    const pid = programPid(dirs);
    process.kill(pid, 'SIGTERM');
    await waitFor('the program to end', () => !isRunning(pid), 15000);
    assert.equal(read(todayPath()), `${undone} eins`);
    assert.equal(read('Plan.md'), 'Plan\nzwei');
  });
});
