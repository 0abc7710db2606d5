// The window shell as a user meets it, with real input: its menus, reloading, its first frame.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { notesHolding } from '../support/home.mjs';
import { RealInput } from '../support/real-input.mjs';
import { app, driverFor, isRunning, launchInHome, makeHome, processesOf, scaled, startSessionBus, waitFor, windowsTitled } from './harness.mjs';

const editor = 'textarea.note-input';
const layoutShown = `return document.querySelector('aside[aria-label="Sidebar"]') !== null`;

describe('the window shell under real input', () => {
  let program;
  let dirs;
  let session;
  let input;

  before(async () => {
    program = await launchInHome(undefined, async (started) => {
      await waitFor('the layout', () => started.session.execute(layoutShown), 30000);
      input = await RealInput.attach(started.session, started.dirs);
    });
    ({ dirs, session } = program);
  });

  after(() => program?.stop());

  // A menu is a window of its own on the display.
  const windowsShown = () =>
    spawnSync('xdotool', ['search', '--onlyvisible', '--class', '.*'], { env: dirs.env, encoding: 'utf8' })
      .stdout.split('\n')
      .filter(Boolean).length;

  it('shows no Back, Forward, Stop or Reload menu, and keeps the editing menu of text fields', async () => {
    const alone = windowsShown();
    // The sidebar below its file tree: nothing there is editable.
    await input.rightClick({ x: 120, y: 600 });
    await input.settled();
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
  const isLight = ([r, g, b]) => (r + g + b) / 3 > 128;
  // Without a session bus the toolkit starts one of its own on the display, and it outlives the
  // program: a later start then finds that bus, and the accessibility bus it names lies in a home
  // already removed, where the engine's web process cannot start. Each start here has no bus.
  const withoutBus = (dirs) => ({ ...dirs.env, DBUS_SESSION_BUS_ADDRESS: 'disabled:' });
  // The engine's local storage of our origin: a database it makes at the first start.
  const localStorageFile = (dirs) => {
    const found = spawnSync('find', [join(dirs.data, 'org.harrowmere.app', 'storage'), '-name', 'localstorage.sqlite3'], {
      encoding: 'utf8',
    }).stdout.trim();
    return found.split('\n')[0] || null;
  };
  // Values are kept as UTF-16 text, as the engine writes them.
  const setLocalStorageItem = (file, key, value) => {
    const script = 'import sqlite3, sys\nc = sqlite3.connect(sys.argv[1])\n' +
      'c.execute("INSERT INTO ItemTable (key, value) VALUES (?, ?)", (sys.argv[2], sys.argv[3].encode("utf-16-le")))\nc.commit()\n';
    const done = spawnSync('python3', ['-c', script, file, key, value], { encoding: 'utf8' });
    assert.equal(done.status, 0, done.stderr);
  };

  // Every frame from the moment the window maps until the page has painted, sampled from the
  // display as fast as it can be read: the pixel at the window's middle of each. The window's
  // first frame is all one colour; the page has painted once the window holds more. A few frames
  // past that catch a flash right after the page's first frame.
  const sampler = `
import json, sys, time
from Xlib import X, display
d = display.Display()
window = d.create_resource_object('window', int(sys.argv[1]))
deadline = time.monotonic() + float(sys.argv[2])
samples, painted, after = [], False, 0
while after < 10 and time.monotonic() < deadline:
    box = window.get_geometry()
    data = window.get_image(0, 0, box.width, box.height, X.ZPixmap, 0xFFFFFFFF).data
    at = (400 * box.width + 640) * 4
    samples.append([data[at + 2], data[at + 1], data[at]])
    painted = painted or data != data[:4] * (len(data) // 4)
    after += painted
print(json.dumps({'painted': painted, 'samples': samples}))
`;
  async function framesOfAStart(dirs) {
    const program = spawn(app, [], { env: withoutBus(dirs), stdio: 'ignore' });
    const ended = new Promise((resolve) => program.once('exit', resolve));
    try {
      const [window] = await waitFor('the window', () => windowsTitled(dirs.env, 'Harrowmere').length > 0 && windowsTitled(dirs.env, 'Harrowmere'), 30000);
      const run = spawnSync('/usr/bin/python3', ['-c', sampler, window, String(scaled(30000) / 1000)], { env: dirs.env, encoding: 'utf8' });
      assert.equal(run.status, 0, `the display could be read: ${run.stderr}`);
      const { painted, samples } = JSON.parse(run.stdout);
      assert.ok(painted, 'timed out waiting for the page to paint');
      return samples;
    } finally {
      await endStart(dirs, program, ended);
    }
  }

  // Ends a program started here and waits until every process of its home has gone: the engine
  // writes its storage file from a process of its own, which can outlive the program a while.
  async function endStart(dirs, program, ended) {
    program.kill('SIGTERM');
    await ended;
    await waitFor('the engine\'s processes to end', () => processesOf(dirs).length === 0, 15000);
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
  // frame and the page's must both follow the skin. A session under automation keeps its page's
  // storage private, so the skin is put where an ordinary start keeps it (the engine's local
  // storage file, made by a first start) and every start here is an ordinary one.
  it('shows no dark frame while starting in a light skin on a dark Workspace', async () => {
    const dirs = makeHome();
    const run = async (until) => {
      const program = spawn(app, [], { env: withoutBus(dirs), stdio: 'ignore' });
      const ended = new Promise((resolve) => program.once('exit', resolve));
      try {
        await waitFor('the program to settle', until, 30000);
      } finally {
        await endStart(dirs, program, ended);
      }
    };
    const windowFile = join(dirs.config, 'org.harrowmere.app', 'window.json');
    const storedMode = () => (existsSync(windowFile) ? JSON.parse(readFileSync(windowFile, 'utf8')).mode : null);
    try {
      // The Workspace is dark: the first start, with no skin chosen, shows it so.
      await run(() => storedMode() === 'dark');
      // The engine has written its storage file out: every process of the start has ended.
      const storage = localStorageFile(dirs);
      assert.ok(storage, 'the page storage on disk');
      setLocalStorageItem(storage, 'harrowmere-skin-v1', 'paper');
      // Started with the light skin, the page keeps its mode for the window.
      await run(() => storedMode() === 'light');
      // Pure black is the display's own root, seen before the window has drawn anything.
      const dark = (await framesOfAStart(dirs)).filter((sample) => !isLight(sample) && sample.some((c) => c > 0));
      assert.deepEqual(dark, [], `dark frames among ${JSON.stringify(dark.slice(0, 5))}`);
      assert.equal(storedMode(), 'light');
    } finally {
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
      const second = spawnSync(app, [], { env, encoding: 'utf8', timeout: scaled(30000) });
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
