// Shared set-up of the desktop suite: a private home for the program, a stand-in for the
// system's opener, WebKitWebDriver, and sessions that launch the real program.
import { spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';

import { Session, startDriver } from './webdriver.mjs';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
export const app = process.env.HARROWMERE_APP ?? resolve(repoRoot, process.env.HARROWMERE_BUILD_DIR ?? 'build', 'bin', 'harrowmere');
export const artifacts = join(repoRoot, 'test-artifacts');

// Every folder the program reads or writes lives under one temporary home. Addresses and
// folders it hands to the system land in `opened.txt` instead of in a browser or file manager.
export function makeHome() {
  const home = mkdtempSync(join(tmpdir(), 'harrowmere-e2e-'));
  const dirs = {
    home,
    config: join(home, 'config'),
    data: join(home, 'data'),
    cache: join(home, 'cache'),
    documents: join(home, 'Documents'),
    downloads: join(home, 'Downloads'),
    opened: join(home, 'opened.txt'),
  };
  for (const d of [dirs.config, join(dirs.data, 'applications'), dirs.cache, dirs.documents]) mkdirSync(d, { recursive: true });

  const stub = join(home, 'opener-stub');
  writeFileSync(stub, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${dirs.opened}'\n`);
  chmodSync(stub, 0o755);
  const types = ['x-scheme-handler/http', 'x-scheme-handler/https', 'x-scheme-handler/mailto', 'x-scheme-handler/tel', 'inode/directory'];
  writeFileSync(
    join(dirs.data, 'applications', 'harrowmere-e2e-opener.desktop'),
    `[Desktop Entry]\nType=Application\nName=Opener stand-in\nExec=${stub} %u\nMimeType=${types.join(';')};\nNoDisplay=true\n`,
  );
  writeFileSync(
    join(dirs.config, 'mimeapps.list'),
    `[Default Applications]\n${types.map((t) => `${t}=harrowmere-e2e-opener.desktop`).join('\n')}\n`,
  );

  dirs.env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: dirs.config,
    XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache,
    XDG_DOCUMENTS_DIR: dirs.documents,
    XDG_DATA_DIRS: '/usr/share',
    // No accessibility bus or shader cache left behind by the program's processes.
    NO_AT_BRIDGE: '1',
    GTK_A11Y: 'none',
    MESA_SHADER_CACHE_DISABLE: 'true',
  };
  delete dirs.env.XDG_DOWNLOAD_DIR;
  delete dirs.env.APP_SANDBOX_CONTAINER_ID;
  // Ends a program left running for this home (found by its own id), then removes the home;
  // the web processes may still be writing their caches for a moment.
  dirs.remove = async () => {
    const pid = programPid(dirs);
    if (pid) {
      process.kill(pid, 'SIGTERM');
      await waitFor('the program to end', () => !isRunning(pid), 15000).catch(() => process.kill(pid, 'SIGKILL'));
    }
    rmSync(home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  };
  return dirs;
}

export function openedSoFar(dirs) {
  return existsSync(dirs.opened) ? readFileSync(dirs.opened, 'utf8').split('\n').filter(Boolean) : [];
}

export async function waitFor(what, check, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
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
