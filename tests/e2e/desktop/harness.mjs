// Shared set-up of the desktop suite: a private home for the program, a stand-in for the
// system's opener, WebKitWebDriver, and sessions that launch the real program.
//
//   const program = await launchOnWorkspace({ files: { 'Plan.md': 'Plan\n' }, ready: 'textarea.note-input' });
//   await program.input.click('textarea.note-input');   // RealInput, support/real-input.mjs
//   ...
//   await program.stop();                               // in after(): ends everything it started
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, readlinkSync, realpathSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';

import { artifacts, boardRevision, buildDir, makeHome as makeSharedHome, openedSoFar, repoRoot, scaled, waitFor, writeFiles } from '../support/home.mjs';
import { RealInput } from '../support/real-input.mjs';
import { Session, startDriver } from './webdriver.mjs';

export { artifacts, openedSoFar, repoRoot, scaled, waitFor };
// The program with the fault seam, so that a test can make its file calls fail (HARROWMERE_FAULT);
// it is the program users run in every other way.
export const app = process.env.HARROWMERE_APP ?? resolve(buildDir, 'bin', 'harrowmere-with-fault-seam');

// A private home (see support/home.mjs) whose removal first ends a program left running in it.
export function makeHome() {
  const dirs = makeSharedHome();
  const removeHome = dirs.remove;
  // Found by its own id, so that the signal reaches exactly that program.
  dirs.remove = async () => {
    const pid = programPid(dirs);
    // It may end by itself between being found and being signalled.
    const signal = (name) => {
      try {
        process.kill(pid, name);
      } catch (error) {
        if (error.code !== 'ESRCH') throw error;
      }
    };
    if (pid) {
      signal('SIGTERM');
      await waitFor('the program to end', () => !isRunning(pid), 15000).catch(() => signal('SIGKILL'));
    }
    await removeHome();
  };
  return dirs;
}

// Native dialogs are windows of the program of their own; keys reach them through the display.
export const visibleWindows = (dirs) =>
  spawnSync('xdotool', ['search', '--onlyvisible', '--name', '.'], { env: dirs.env, encoding: 'utf8' })
    .stdout.split('\n')
    .filter(Boolean);

export function sendKeys(dirs, ...args) {
  const run = spawnSync('xdotool', args, { env: dirs.env });
  if (run.status !== 0) throw new Error(`xdotool ${args.join(' ')} failed`);
}

// A dialog that has just been mapped may not have the input focus yet when the first key
// arrives (there is no window manager under Xvfb), so the key is sent again while it stays open.
export async function answerNativeDialog(dirs, ...args) {
  await waitFor('a dialog', () => visibleWindows(dirs).length >= 2);
  for (let attempt = 1; ; attempt++) {
    sendKeys(dirs, ...args);
    try {
      await waitFor('the dialog to close', () => visibleWindows(dirs).length === 1, 2500);
      return;
    } catch (error) {
      if (attempt >= 4) throw error;
    }
  }
}

/**
 * Types `folder` into the open folder picker `picker` (its window id), ready to be confirmed
 * with Return. Keys sent before the picker has the input focus go elsewhere; once the display
 * has given it the focus, every key sent after reaches it after that.
 */
export function typeIntoPicker(dirs, picker, folder) {
  sendKeys(dirs, 'windowfocus', '--sync', picker);
  sendKeys(dirs, 'key', '--clearmodifiers', 'ctrl+l');
  sendKeys(dirs, 'type', '--delay', '5', `${folder}/`);
}

/**
 * Resolves once the page has had the answer to every command it sent before this call and has
 * drawn what those answers changed: a command of its own (one that changes nothing) is answered
 * after them, and two frames pass. A check that something did not happen looks once after this.
 */
export async function pageSettled(session) {
  const settled = await session.run(`
    await window.__HARROWMERE_INTERNALS__.invoke('disable_scribble', {});
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));`);
  if (!settled.ok) throw new Error(`the page did not settle: ${settled.error}`);
}

/**
 * Resolves once the Notes view has no autosave waiting, no failed save waiting for its next try
 * and no write out (the page's own mark), and the page has drawn since: a write the keys or an
 * outside change would have started has had its answer. A check that nothing was written looks
 * once after this.
 */
export async function savesSettled(session) {
  await waitFor('every save waiting or out to be answered', () => session.execute('return window.__harrowmereSavesIdle?.() === true'));
  await pageSettled(session);
}

/**
 * Types `typed` at the end of the note open in `program` and then writes `outside` to its file
 * (an absolute path) from outside, so that the change meets keys not yet saved and the note
 * shows the conflict. On a busy machine the autosave can come first: the note is then saved,
 * takes the change as its own text, and keys and change go again. Returns the note's text and
 * the file's once the conflict shows.
 */
export async function conflictWithOutside({ session, input }, file, typed, outside) {
  const value = () => session.execute(`return document.querySelector('textarea.note-input').value`);
  const conflict = () =>
    session.execute(`return document.querySelector('[role="dialog"][aria-label="This file changed outside Harrowmere."]') !== null`);
  for (let attempt = 1; ; attempt++) {
    const text = `${outside}${attempt > 1 ? ` (${attempt})` : ''}`;
    input.key('ctrl+End');
    const before = await value();
    await input.type(typed);
    await waitFor('the keys in the note', async () => (await value()) === before + typed);
    writeFileSync(file, text);
    const met = await waitFor('the change from outside', async () => ((await conflict()) ? 'conflict' : (await value()) === text && 'taken'));
    if (met === 'conflict') return { note: await value(), file: text };
    if (attempt >= 5) throw new Error(`the change from outside never met unsaved keys in ${attempt} tries`);
  }
}

/**
 * Sends `lines` ({ cmd, args }) to the headless driver in this home, one run, and returns the
 * replies' values; any error reply fails.
 */
export function driverCommands(dirs, ...lines) {
  const run = spawnSync(resolve(buildDir, 'bin', 'harrowmere-invoke'), {
    env: dirs.env,
    input: lines.map((line) => `${JSON.stringify(line)}\n`).join(''),
    encoding: 'utf8',
  });
  const replies = run.stdout
    .split('\n')
    .filter(Boolean)
    .map((line) => JSON.parse(line))
    .filter((message) => !('event' in message));
  if (replies.length !== lines.length || replies.some((reply) => 'err' in reply)) {
    throw new Error(`driver: ${run.stdout}${run.stderr}`);
  }
  return replies.map((reply) => reply.ok);
}

/**
 * The real program started in a private home, once `prepare(dirs)` has put there what it should
 * find; `started(program)` then waits for what the caller needs before its tests run. Returns
 * { dirs, wd, session, stop }, `stop` ending all of them; a launch that fails ends what it started.
 */
export async function launchInHome(prepare = () => {}, started = async () => {}) {
  const dirs = makeHome();
  const program = { dirs, wd: null, session: null };
  program.stop = async () => {
    await program.session?.close();
    await program.wd?.stop();
    await dirs.remove();
  };
  try {
    prepare(dirs);
    program.wd = await driverFor(dirs);
    program.session = await program.wd.launch();
    await started(program);
    return program;
  } catch (error) {
    await program.stop();
    throw error;
  }
}

/**
 * The real program started in a private home on a Workspace the driver has activated, as a
 * finished first run leaves it: `folder` is relative to the home, `files` are written into it first and `commands`
 * sent to the driver after the activation, then the tasks of `board` saved as its Board; `ready` is a selector that is in the page once the
 * view under test is up; `env` is added to the environment of the driver and the program (a
 * HARROWMERE_FAULT, say). Returns { dirs, workspace, wd, session, input, stop }.
 */
export async function launchOnWorkspace({ folder = 'Journal', files = {}, commands = [], board = null, ready, env = {} }) {
  let workspace;
  const prepare = (dirs) => {
    Object.assign(dirs.env, env);
    workspace = join(dirs.home, folder);
    mkdirSync(workspace, { recursive: true });
    writeFiles(workspace, files);
    const activate = { cmd: 'activate_workspace', args: { path: workspace, allowNonEmpty: true } };
    driverCommands(dirs, activate, ...commands);
    if (board) driverCommands(dirs, activate, { cmd: 'save_board_tasks', args: { tasks: board, expectedRevision: boardRevision(workspace) } });
  };
  return launchInHome(prepare, async (program) => {
    program.workspace = workspace;
    await waitFor(ready, () => program.session.execute('return document.querySelector(arguments[0]) !== null', ready), 30000);
    program.input = await RealInput.attach(program.session, program.dirs);
  });
}

/**
 * Stores `storage` in the page's local storage, reloads the page and waits until the new page
 * holds `ready` (a selector). The page before the reload may hold it too, so the new one is
 * told apart by a mark that the reload drops.
 */
export async function reloadWith(session, storage, ready) {
  await session.execute(
    `for (const [key, value] of Object.entries(arguments[0])) localStorage.setItem(key, value);
     window.__beforeReload = true;
     location.reload();`,
    storage,
  );
  const reloaded = async () => {
    try {
      return await session.execute('return !window.__beforeReload && document.querySelector(arguments[0]) !== null', ready);
    } catch {
      return false; // between the two documents
    }
  };
  await waitFor(`${ready} after the reload`, reloaded, 30000);
}

// WebKitWebDriver for one home; `launch` starts the program in a new session.
export async function driverFor(dirs) {
  const driver = await startDriver({ env: dirs.env });
  return {
    driver,
    async launch() {
      let session;
      try {
        session = await Session.create(driver.base, {
          'webkitgtk:browserOptions': { binary: app, args: ['--automation'] },
        });
      } catch (error) {
        // The driver does not notice that the program it started has ended (one that could not
        // open its display, say): what the two wrote is the only trace of which of them stopped.
        const written = driver.output.join('').slice(-4000);
        throw new Error(`the program's session did not start: ${error.message}\nWebKitWebDriver and the program wrote:\n${written}`, { cause: error });
      }
      // The page is ours once its bridge is there.
      await waitFor('the page bridge', () => session.execute('return Boolean(window.__HARROWMERE_INTERNALS__)'));
      return session;
    },
    stop: () => driver.stop(),
  };
}

// The program started for this home: found by its executable and its HOME, so that a signal
// reaches exactly that process.
export function programPid(dirs) {
  const exe = realpathSync(app);
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) !== exe) continue;
      const environ = readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0');
      if (environ.includes(`HOME=${dirs.home}`)) return Number(entry);
    } catch {
      // gone, or not ours to read
    }
  }
  return null;
}

/** Every process started in this home (the program, the engine's own, a driver), by id. */
export function processesOf(dirs) {
  const mark = `HOME=${dirs.home}`;
  return readdirSync('/proc')
    .filter((entry) => /^\d+$/.test(entry))
    .filter((entry) => {
      try {
        return readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0').includes(mark);
      } catch {
        return false; // gone, or not ours to read
      }
    })
    .map(Number);
}

export const isRunning = (pid) => existsSync(`/proc/${pid}`) && !readFileSync(`/proc/${pid}/stat`, 'utf8').includes(') Z ');

/**
 * A session bus of its own (dbus-daemon), for programs started without the driver: a start of
 * the program hands over to a running one on the same bus. Returns { address, stop() }.
 */
export async function startSessionBus() {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--nopidfile', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const ended = new Promise((resolve) => daemon.once('exit', resolve));
  let output = '';
  daemon.stdout.on('data', (d) => (output += d));
  try {
    await waitFor('the session bus', () => output.includes('\n') || daemon.exitCode !== null);
    if (daemon.exitCode !== null) throw new Error('dbus-daemon ended at once');
  } catch (error) {
    daemon.kill();
    throw error;
  }
  return {
    address: output.trim(),
    async stop() {
      daemon.kill();
      await ended;
    },
  };
}

// The visible windows titled exactly `title` on the display of `env`.
export const windowsTitled = (env, title) =>
  spawnSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { env, encoding: 'utf8' }).stdout.split('\n').filter(Boolean);

/**
 * Saves a picture of the page to test-artifacts/`name` once it shows what its document holds:
 * no animation running (dialogs fade in) and a frame drawn since; returns the PNG. With
 * `display` (a home's dirs), the display itself is taken instead, as the X server holds it (the
 * engine's own snapshots leave focus marks out): once two pictures in a row agree, since the
 * window reaches the display a moment after the page has drawn.
 */
export async function screenshot(session, name, { display } = {}) {
  await waitFor('animations to end', () => session.execute('return document.getAnimations().length === 0'));
  await session.run('await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))');
  mkdirSync(artifacts, { recursive: true });
  const file = join(artifacts, name);
  if (!display) {
    const png = await session.screenshot();
    writeFileSync(file, png);
    return png;
  }
  const take = () => {
    const run = spawnSync('import', ['-window', 'root', '-define', 'png:exclude-chunk=date,time', 'png:-'], { env: display.env, maxBuffer: 64 * 1024 * 1024 });
    if (run.status !== 0) throw new Error(`import -window root failed: ${run.stderr}`);
    return run.stdout;
  };
  // A blinking caret may keep two pictures from ever agreeing: after a few the last is kept.
  let png = take();
  for (let tries = 1; tries < 5; tries++) {
    const next = take();
    if (next.equals(png)) break;
    png = next;
  }
  writeFileSync(file, png);
  return png;
}
