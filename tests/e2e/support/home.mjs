// A private home for one end-to-end run, shared by both routes (the real program and the page
// in Chromium with the driver behind it): every folder the program or the driver reads or
// writes lives under it, and what either hands to the system's opener is written to
// `opened.txt` instead of reaching a browser or file manager.
import { createHash } from 'node:crypto';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { availableParallelism, loadavg, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
export const buildDir = resolve(repoRoot, process.env.HARROWMERE_BUILD_DIR ?? 'build');
export const artifacts = join(repoRoot, 'test-artifacts');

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
    // The driver's opener records here too.
    HARROWMERE_OPENED_LOG: dirs.opened,
    // No accessibility bus or shader cache left behind by the program's processes.
    NO_AT_BRIDGE: '1',
    GTK_A11Y: 'none',
    MESA_SHADER_CACHE_DISABLE: 'true',
  };
  delete dirs.env.XDG_DOWNLOAD_DIR;
  delete dirs.env.APP_SANDBOX_CONTAINER_ID;
  delete dirs.env.HARROWMERE_PICK_FOLDER;
  delete dirs.env.HARROWMERE_FAULT;
  // The web processes may still be writing their caches for a moment.
  dirs.remove = async () => rmSync(home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  return dirs;
}

/** Writes `files` ({ 'relative/path.md': text }) under `folder`, creating folders on the way. */
export function writeFiles(folder, files) {
  for (const [relative, text] of Object.entries(files)) {
    const file = join(folder, relative);
    mkdirSync(dirname(file), { recursive: true });
    writeFileSync(file, text);
  }
}

/** The Markdown files below `folder` (relative paths) whose text holds `text`. */
export function notesHolding(folder, text) {
  return readdirSync(folder, { recursive: true })
    .filter((name) => name.endsWith('.md'))
    .filter((name) => readFileSync(join(folder, name), 'utf8').includes(text));
}

export function openedSoFar(dirs) {
  return existsSync(dirs.opened) ? readFileSync(dirs.opened, 'utf8').split('\n').filter(Boolean) : [];
}

// Every deadline in the suites is what a quiet machine needs, stretched by how busy this one
// is: the load per core, at least 1. A machine shared with other work runs the program, the
// engine and the display that much slower, and the load can rise while a file runs, so a wait
// reads it again before it gives up. HARROWMERE_E2E_SLOWNESS fixes the factor instead.
export function slowness() {
  const fixed = Number(process.env.HARROWMERE_E2E_SLOWNESS);
  if (fixed > 0) return fixed;
  return Math.max(1, loadavg()[0] / availableParallelism());
}

/** `ms` of a quiet machine on this one, as it is now. */
export const scaled = (ms) => Math.round(ms * slowness());

/**
 * Polls `check` until it gives a true value and returns that value; fails after `timeoutMs` of
 * a quiet machine (stretched by `slowness`), naming `what` it waited for.
 */
export async function waitFor(what, check, timeoutMs = 10000) {
  const start = Date.now();
  let factor = slowness();
  for (;;) {
    const value = await check();
    if (value) return value;
    const waited = Date.now() - start;
    if (waited > timeoutMs * factor) {
      factor = Math.max(factor, slowness());
      if (waited > timeoutMs * factor) {
        throw new Error(`timed out waiting for ${what} (${(waited / 1000).toFixed(1)} s, load ${loadavg()[0].toFixed(1)})`);
      }
    }
    await sleep(50);
  }
}

/**
 * The revision of the Workspace's board.json as it is now (null when there is none): a Board
 * save names the file it replaces.
 */
export function boardRevision(workspace) {
  const file = join(workspace, '.harrowmere', 'board.json');
  return existsSync(file) ? createHash('sha256').update(readFileSync(file)).digest('hex') : null;
}

/**
 * A recovery folder's files whose names match `pattern`: { the name before the match: its
 * text }. A copy the program replaces or removes while it is read is left out, as it would be a
 * moment later.
 */
function copiesIn(folder, pattern) {
  if (!existsSync(folder)) return {};
  return Object.fromEntries(
    readdirSync(folder).flatMap((name) => {
      const found = pattern.exec(name);
      if (!found) return [];
      try {
        return [[name.slice(0, found.index), readFileSync(join(folder, name), 'utf8')]];
      } catch (error) {
        if (error.code === 'ENOENT') return [];
        throw error;
      }
    }),
  );
}

const unsavedName = /\.unsaved\.\d+-\d+-\d+\.bak$/;
const recoveryFolder = (workspace) => join(workspace, '.harrowmere', 'recovery');

/** A recovery folder's copies of unsaved text: { the name before ".unsaved.": its text }. */
export function unsavedCopiesIn(folder) {
  return copiesIn(folder, unsavedName);
}

/** The Workspace's copies of unsaved text: { the name before ".unsaved.": its text }. */
export function unsavedCopies(workspace) {
  return unsavedCopiesIn(recoveryFolder(workspace));
}

/**
 * The recovery folder's kept versions that a forced choice replaced: { the name before
 * ".previous-": its text }.
 */
export function replacedCopies(workspace) {
  return copiesIn(recoveryFolder(workspace), /\.previous-\d+-\d+-\d+\.bak$/);
}

// One Board task as board.json keeps it, for suites that start on a Board of their own.
export function boardTask(id, title, column, sortOrder) {
  return { id, title, note: '', ownerName: '', ownerEmail: '', status: 'todo', column, sortOrder, createdAt: 1, updatedAt: 1 };
}
