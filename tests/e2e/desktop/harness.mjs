// Shared set-up of the desktop suite: a private home for the program, a stand-in for the
// system's opener, WebKitWebDriver, and sessions that launch the real program.
import { spawnSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, readlinkSync, realpathSync } from 'node:fs';
import { resolve } from 'node:path';

import { artifacts, buildDir, makeHome as makeSharedHome, openedSoFar, repoRoot, waitFor } from '../support/home.mjs';
import { Session, startDriver } from './webdriver.mjs';

export { artifacts, openedSoFar, repoRoot, waitFor };
export const app = process.env.HARROWMERE_APP ?? resolve(buildDir, 'bin', 'harrowmere');

// A private home (see support/home.mjs) whose removal first ends a program left running in it.
export function makeHome() {
  const dirs = makeSharedHome();
  const removeHome = dirs.remove;
  // Found by its own id, so that the signal reaches exactly that program.
  dirs.remove = async () => {
    const pid = programPid(dirs);
    if (pid) {
      process.kill(pid, 'SIGTERM');
      await waitFor('the program to end', () => !isRunning(pid), 15000).catch(() => process.kill(pid, 'SIGKILL'));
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

// WebKitWebDriver for one home; `launch` starts the program in a new session.
export async function driverFor(dirs) {
  const driver = await startDriver({ env: dirs.env });
  return {
    driver,
    async launch() {
      const session = await Session.create(driver.base, {
        'webkitgtk:browserOptions': { binary: app, args: ['--automation'] },
      });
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

export const isRunning = (pid) => existsSync(`/proc/${pid}`) && !readFileSync(`/proc/${pid}/stat`, 'utf8').includes(') Z ');
