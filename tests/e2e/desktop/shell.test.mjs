// The window shell as a user meets it, with real input: its menus, reloading, its first frame.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { notesHolding } from '../support/home.mjs';
import { RealInput } from '../support/real-input.mjs';
import { app, driverFor, isRunning, makeHome, reloadWith, startSessionBus, waitFor, windowsTitled } from './harness.mjs';

const editor = 'textarea.note-input';
const layoutShown = `return document.querySelector('aside[aria-label="Sidebar"]') !== null`;

describe('the window shell under real input', () => {
  let dirs;
  let wd;
  let session;
  let input;

  before(async () => {
    dirs = makeHome();
    wd = await driverFor(dirs);
    session = await wd.launch();
    await waitFor('the layout', () => session.execute(layoutShown), 30000);
    input = await RealInput.attach(session, dirs);
  });

  after(async () => {
    await session?.close();
    await wd?.stop();
    await dirs?.remove();
  });

  // A menu is a window of its own on the display.
  const windowsShown = () =>
    spawnSync('xdotool', ['search', '--onlyvisible', '--class', '.*'], { env: dirs.env, encoding: 'utf8' })
      .stdout.split('\n')
      .filter(Boolean).length;

  it('shows no Back, Forward, Stop or Reload menu, and keeps the editing menu of text fields', async () => {
    const alone = windowsShown();
    // The sidebar below its file tree: nothing there is editable.
    await input.rightClick({ x: 120, y: 600 });
    await sleep(800);
    assert.equal(windowsShown(), alone, 'no menu over the page');

    await input.rightClick('aside input');
    await waitFor('the editing menu', () => windowsShown() > alone);
    input.key('Escape');
    await waitFor('the menu to close', () => windowsShown() === alone);
  });

  it('saves an edit waiting for its autosave before the page reloads', async () => {
    const text = 'Vor dem Neuladen gespeichert, Grüße';
    await input.focus();
    await input.click(editor);
    await input.type(text);
    await waitFor('the typing to reach the page', () =>
      session.execute('return document.querySelector(arguments[0]).value.includes(arguments[1])', editor, text),
    );
    await session.execute('window.__beforeReload = true; location.reload();');
    await waitFor(
      'the reloaded page',
      async () => {
        try {
          return (await session.execute('return window.__beforeReload === undefined')) && (await session.execute(layoutShown));
        } catch {
          return false; // between the two documents
        }
      },
      30000,
    );
    assert.deepEqual(notesHolding(dirs.documents, text).length, 1, 'the note on disk holds the edit');
    await waitFor('the note shown again', () =>
      session.execute('const e = document.querySelector(arguments[0]); return e !== null && e.value.includes(arguments[1])', editor, text),
    );
  });
});

describe('start-up', () => {
  const pixel = (dirs) => {
    const out = spawnSync('import', ['-window', 'root', '-crop', '1x1+640+400', 'txt:-'], { env: dirs.env, encoding: 'utf8' }).stdout;
    const [, r, g, b] = /#([0-9A-F]{2})([0-9A-F]{2})([0-9A-F]{2})/i.exec(out) ?? [];
    return r === undefined ? null : [r, g, b].map((h) => parseInt(h, 16));
  };
  const isLight = ([r, g, b]) => (r + g + b) / 3 > 128;

  // Every frame from the moment the window maps until the page has painted (and a while after),
  // sampled from the display.
  async function framesOfAStart(dirs) {
    const program = spawn(app, [], { env: dirs.env, stdio: 'ignore' });
    const ended = new Promise((resolve) => program.once('exit', resolve));
    try {
      await waitFor(
        'the window',
        () => spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Harrowmere$'], { env: dirs.env, encoding: 'utf8' }).stdout.trim(),
        30000,
      );
      const samples = [];
      const end = Date.now() + 2500;
      while (Date.now() < end) samples.push(pixel(dirs));
      assert.ok(samples.length > 0 && samples.every(Boolean), 'the display could be read');
      return samples;
    } finally {
      program.kill('SIGTERM');
      await ended;
    }
  }

  it('shows no light frame while starting in the dark skin', async () => {
    const dirs = makeHome();
    try {
      const light = (await framesOfAStart(dirs)).filter(isLight);
      assert.deepEqual(light, [], `light frames among ${JSON.stringify(light.slice(0, 5))}`);
    } finally {
      await dirs.remove();
    }
  });

  // The skin is the page's own; the Workspace's theme can say the other mode. The window's first
  // frame and the page's must both follow the skin.
  it('shows no dark frame while starting in a light skin on a dark Workspace', async () => {
    const dirs = makeHome();
    const wd = await driverFor(dirs);
    try {
      const session = await wd.launch();
      await waitFor('the layout', () => session.execute(layoutShown), 30000);
      await reloadWith(session, { 'harrowmere-skin-v1': 'paper' }, 'aside[aria-label="Sidebar"]');
      const windowFile = join(dirs.config, 'org.harrowmere.app', 'window.json');
      await waitFor('the light mode kept for the window', () => existsSync(windowFile) && /"light"/.test(readFileSync(windowFile, 'utf8')));
      assert.equal(await session.execute('return document.documentElement.classList.contains("dark")'), false);
      await session.close();
      // Pure black is the display's own root, seen before the window has drawn anything.
      const dark = (await framesOfAStart(dirs)).filter((sample) => !isLight(sample) && sample.some((c) => c > 0));
      assert.deepEqual(dark, [], `dark frames among ${JSON.stringify(dark.slice(0, 5))}`);
    } finally {
      await wd.stop();
      await dirs.remove();
    }
  });

  // Two programs on one Workspace would each write it without knowing of the other.
  it('hands a second start over to the running program, which keeps its one window', async () => {
    const dirs = makeHome();
    const bus = await startSessionBus();
    const env = { ...dirs.env, DBUS_SESSION_BUS_ADDRESS: bus.address };
    const first = spawn(app, [], { env, stdio: 'ignore' });
    const firstEnded = new Promise((resolve) => first.once('exit', resolve));
    try {
      await waitFor('the window', () => windowsTitled(env, 'Harrowmere').length === 1, 30000);
      // A second program of its own would stay until the timeout ends it.
      const second = spawnSync(app, [], { env, encoding: 'utf8', timeout: 30000 });
      assert.equal(second.error, undefined, 'the second start ended by itself');
      assert.equal(second.status, 0, second.stderr);
      assert.equal(second.stderr, '');
      assert.ok(isRunning(first.pid), 'the first program still runs');
      assert.equal(windowsTitled(env, 'Harrowmere').length, 1);
    } finally {
      first.kill('SIGTERM');
      await firstEnded;
      await bus.stop();
      await dirs.remove();
    }
  });
});
