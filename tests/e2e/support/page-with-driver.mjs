// The page in Chromium with the real driver behind it: the main route for end-to-end tests of
// the views, with real (trusted) typing, clicks, right-clicks and drags, real files and real
// watcher events.
//
//   import { launchPageWithDriver } from '../support/page-with-driver.mjs';
//   const app = await launchPageWithDriver({ workspace: { 'Inbox.md': '# Inbox\n' } });
//   await app.page.getByRole('button', { name: 'Inbox' }).click();
//   await app.page.keyboard.type('Grüße');
//   app.answers.push('Ok');                    // the next OK/Cancel question is answered OK
//   ...
//   await app.close();                         // runs the page's close handler first, like the window
//
// What happens: the built page (dist/, `npm run build`) is served on the loopback interface and
// opened in Debian's Chromium (playwright-core). Before any script of the page, a stand-in for
// the web view's message handler is installed, then the shell's own page scripts
// (native/src/shell/page/*.js, bridge first, with a fresh launch key). Every call the page makes
// reaches one Playwright binding, which refuses calls without the key or from another frame,
// answers the shell's own commands itself and forwards every other command as one line to a
// `build/bin/harrowmere-invoke` child; each answer finds its call by id. The driver's `{"event":...}` lines
// are handed to the page's listeners, in order. Everything runs in a private home
// (support/home.mjs), so nothing touches the user's folders.
//
// Options (all optional):
//   workspace   a path (created when missing) or a map { 'relative/path.md': text } written to
//               <home>/Workspace; it is activated and remembered before the page loads, so the
//               page opens ready. Leave it out to start with nothing remembered.
//   prepare     (dirs) => void, run after the home is made and before the driver starts, e.g. to
//               put files in dirs.documents.
//   localStorage  { key: value } stored for the page's origin before it first loads.
//   browser     a Chromium from `launchBrowser()` to share between launches (closed by the
//               caller); by default each launch has its own.
//   viewport    { width, height }, 1280 x 820 by default (the window's size).
//   wait        false to return before the page has called the driver for the first time.
//
// Returns:
//   page        the Playwright page.
//   driver      { send(cmd, args) -> reply (rejects with the error text), events, lines }:
//               commands straight to the same driver, every event it printed, every line.
//   answers     the queue the native dialogs take their answers from, in order:
//               'Ok' / 'Cancel' (or true / false) for the next OK/Cancel question,
//               { folder: '/path' } or { folder: null } for the next folder picker.
//               A question or picker with no queued answer waits until one is pushed, like
//               a dialog waits for its user. Alerts take no answer.
//   dialogs     every dialog shown: { kind: 'alert' | 'question' | 'folder', message, answer }.
//   downloads   every download saved: { path, fileName, mimeType, text }; the files are in
//               dirs.downloads under names that replace nothing, as the window saves them.
//   opened      () => every address and folder handed to the system's opener so far.
//   dirs        the private home (see support/home.mjs); workspace: the Workspace path or null.
//   errors      uncaught page errors and console errors, as texts.
//   commands    the name of every command the page sent, in order (shell commands too).
//   holdEvents()  keeps the driver's events from the page until the function it returns is
//               called, which hands them over in order: an outside change whose report has not
//               reached the page yet, at a moment the test chooses.
//   close({ flush = true, keep = false, mode = 'ask' })  asks the page's close handler to
//               save (at most 5 s, as the window waits; `mode` 'end' as a signal does, which
//               keeps what cannot be saved in recovery), then ends the page, the driver and,
//               unless `keep`, removes the home.
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { extname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

import { serveFolder } from '../browser/server.mjs';
import { buildDir, makeHome, openedSoFar, repoRoot, scaled, waitFor, writeFiles } from './home.mjs';

export const invokePath = process.env.HARROWMERE_INVOKE ?? join(buildDir, 'bin', 'harrowmere-invoke');
const dist = join(repoRoot, 'dist');
const shellScripts = join(repoRoot, 'native', 'src', 'shell', 'page');

export function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.HARROWMERE_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

// The bridge script goes first: the others find the internals object it defines.
function pageScripts(launchKey) {
  const names = readdirSync(shellScripts)
    .filter((n) => n.endsWith('.js'))
    .sort((a, b) => (a === 'internals.js' ? -1 : b === 'internals.js' ? 1 : a.localeCompare(b)));
  if (names[0] !== 'internals.js') throw new Error(`no internals.js in ${shellScripts}`);
  return names.map((name) => {
    const text = readFileSync(join(shellScripts, name), 'utf8');
    return name === 'internals.js' ? text.replace('@LAUNCH_KEY@', launchKey) : text;
  });
}

// A refused call as the bridge answers it; the shell's own refusals carry no code.
const refusal = (body, kind) => ({ ok: false, body, kind, code: null });

// Stands in for window.webkit.messageHandlers.harrowmere in the top frame only, as the web
// view injects it; a refusal rejects with an Error, as the web view's does.
function standIn(scripts) {
  return `if (window === window.top) {
  const forward = window.__harrowmereE2E;
  const channel = { postMessage: (message) => forward(message).then((answer) => {
    if (answer && 'refused' in answer) throw new Error(answer.refused);
    return answer;
  }) };
  Object.defineProperty(window, 'webkit', { value: { messageHandlers: { harrowmere: channel } } });
${scripts.map((s) => `  ${s}`).join('\n')}
}`;
}

// The driver as a child process: commands go out one line each, each with an id that its
// answer carries, since a command that runs on a thread of its own (the content search) can be
// answered after later ones.
function startDriver(dirs, onEvent) {
  if (!existsSync(invokePath)) throw new Error(`${invokePath} is not built`);
  const child = spawn(invokePath, [], { env: dirs.env, stdio: ['pipe', 'pipe', 'pipe'] });
  const waiting = new Map();
  let lastId = 0;
  const events = [];
  const lines = [];
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const ended = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  createInterface({ input: child.stdout, crlfDelay: Infinity }).on('line', (line) => {
    lines.push(line);
    const message = JSON.parse(line);
    if ('event' in message) {
      events.push(message);
      onEvent(message);
      return;
    }
    const next = waiting.get(message.id);
    if (!next) throw new Error(`the driver answered nothing that was asked: ${line}`);
    waiting.delete(message.id);
    next(message);
  });
  ended.then(({ code, signal }) => {
    for (const next of waiting.values()) next({ err: `the driver ended (${signal ?? code}): ${stderr}` });
    waiting.clear();
  });
  // Resolves with the raw answer: { id, ok: REPLY } or { id, err: TEXT, kind: KIND, code: CODE }.
  const request = (cmd, args) =>
    new Promise((resolve) => {
      const id = ++lastId;
      waiting.set(id, resolve);
      child.stdin.write(`${JSON.stringify({ id, cmd, args: args ?? {} })}\n`);
    });
  return {
    events,
    lines,
    ended,
    request,
    async send(cmd, args) {
      const answer = await request(cmd, args);
      if ('err' in answer) throw answer.err;
      return answer.ok;
    },
    async stop() {
      child.stdin.end();
      // A grace period for a driver that does not end at the end of its input, not a wait for
      // an event: its end is awaited either way.
      const timer = setTimeout(() => child.kill('SIGKILL'), scaled(10000));
      await ended;
      clearTimeout(timer);
    },
  };
}

// A name in `folder` that replaces nothing: "name.ext", then "name (1).ext", and so on.
function unusedName(folder, fileName) {
  const ext = extname(fileName);
  const stem = fileName.slice(0, fileName.length - ext.length);
  for (let n = 0; ; n++) {
    const candidate = n === 0 ? fileName : `${stem} (${n})${ext}`;
    if (!existsSync(join(folder, candidate))) return join(folder, candidate);
  }
}

// The answers queue: questions and pickers take the next answer, or wait for one.
function answerQueue() {
  const queued = [];
  const takers = [];
  return {
    push(...answers) {
      for (const answer of answers) {
        const take = takers.shift();
        if (take) take(answer);
        else queued.push(answer);
      }
    },
    get pending() {
      return [...queued];
    },
    next() {
      if (queued.length) return Promise.resolve(queued.shift());
      return new Promise((resolve) => takers.push(resolve));
    },
  };
}

const schemesOpened = new Set(['http:', 'https:', 'mailto:', 'tel:']);

function argsOf(message) {
  return JSON.parse(message.args);
}

export async function launchPageWithDriver(options = {}) {
  const { workspace, prepare, localStorage: stored = {}, viewport = { width: 1280, height: 820 }, wait = true } = options;
  const dirs = makeHome();
  const launchKey = randomBytes(24).toString('hex');
  const answers = answerQueue();
  const dialogs = [];
  const downloads = [];
  const errors = [];
  const commands = [];
  const listeners = new Map(); // event name -> Set of listener ids
  let page = null;
  let calls = 0;

  let ownBrowser = null;
  let server = null;
  let driver = null;
  let context = null;
  try {
    if (!existsSync(join(dist, 'index.html'))) throw new Error('dist/ is not built (npm run build)');
    await prepare?.(dirs);

    // Events are delivered in the order the driver printed them. Those that arrive while a
    // delivery is under way go together in the next one: one page round trip per event would
    // spread a burst of watcher reports over seconds that the window delivers at once.
    const undelivered = [];
    let delivering = false;
    let held = false;
    const deliver = async () => {
      if (held) return;
      delivering = true;
      while (undelivered.length > 0 && !held) {
        const batch = undelivered.splice(0);
        await page
          .evaluate((list) => {
            const hooks = window.__HARROWMERE_SHELL_HOOKS__;
            for (const [name, ids, payloadText] of list) for (const id of ids) hooks?.deliver(name, id, payloadText);
          }, batch)
          .catch((error) => errors.push(`events ${batch.map(([name]) => name).join(', ')} not delivered: ${error.message}`));
      }
      delivering = false;
    };
    driver = startDriver(dirs, ({ event, payload }) => {
      const ids = [...(listeners.get(event) ?? [])];
      if (!page || ids.length === 0) return;
      undelivered.push([event, ids, JSON.stringify(payload)]);
      if (!delivering) void deliver();
    });

    let workspacePath = null;
    if (workspace !== undefined && workspace !== null) {
      workspacePath = typeof workspace === 'string' ? workspace : join(dirs.home, 'Workspace');
      if (typeof workspace !== 'string') writeFiles(workspacePath, workspace);
      await driver.send('activate_workspace', { path: workspacePath, allowNonEmpty: true });
    }

    server = await serveFolder(dist);
    const browser = options.browser ?? (ownBrowser = await launchBrowser());
    context = await browser.newContext({ viewport, acceptDownloads: true });
    // Playwright's own waits (a click waiting for its element, a locator's waitFor) by this machine's load.
    context.setDefaultTimeout(scaled(30000));
    const origin = new URL(server.url).origin;

    // The shell's own commands, answered here as the window answers them.
    const shellCommands = {
      'event.listen': ({ event, id }) => {
        if (!listeners.has(event)) listeners.set(event, new Set());
        listeners.get(event).add(id);
        return null;
      },
      'event.unlisten': ({ event, id }) => {
        listeners.get(event)?.delete(id);
        return null;
      },
      'dialog.message': async ({ message, buttons = 'Ok' }) => {
        if (buttons !== 'OkCancel') {
          dialogs.push({ kind: 'alert', message, answer: 'Ok' });
          return 'Ok';
        }
        const record = { kind: 'question', message, answer: null };
        dialogs.push(record);
        const answer = await answers.next();
        if (answer !== true && answer !== false && answer !== 'Ok' && answer !== 'Cancel')
          throw new Error(`the question "${message}" was given the answer ${JSON.stringify(answer)}`);
        record.answer = answer === true || answer === 'Ok' ? 'Ok' : 'Cancel';
        return record.answer;
      },
      'download.save': ({ fileName, mimeType, text }) => {
        mkdirSync(dirs.downloads, { recursive: true });
        const path = unusedName(dirs.downloads, fileName);
        writeFileSync(path, text, { flag: 'wx' });
        downloads.push({ path, fileName, mimeType, text });
        return path;
      },
      'opener.open_url': ({ url }) => {
        let scheme = null;
        try {
          scheme = new URL(url).protocol;
        } catch {
          // not an address
        }
        if (!schemesOpened.has(scheme) || url.includes('\0')) throw refusal(`Not allowed to open URL ${url}`, 'permission-denied');
        writeFileSync(dirs.opened, `${url}\n`, { flag: 'a' });
        return null;
      },
    };

    // The folder picker is a native dialog too: its answer comes from the queue.
    const pickFolder = async () => {
      const record = { kind: 'folder', message: 'Choose Harrowmere Workspace', answer: null };
      dialogs.push(record);
      const answer = await answers.next();
      if (!answer || typeof answer !== 'object' || !('folder' in answer))
        throw new Error(`the folder picker was given the answer ${JSON.stringify(answer)}`);
      record.answer = answer.folder;
      return typeof answer.folder === 'string' && answer.folder.startsWith('/') ? answer.folder : null;
    };

    await context.exposeBinding('__harrowmereE2E', async (source, message) => {
      if (
        source.frame !== source.page.mainFrame() ||
        new URL(source.frame.url()).origin !== origin ||
        !message ||
        message.key !== launchKey
      )
        return { refused: 'This page may not call Harrowmere.' };
      calls += 1;
      const { cmd } = message;
      commands.push(cmd);
      try {
        if (cmd.startsWith('shell:')) {
          const handler = shellCommands[cmd.slice('shell:'.length)];
          if (!handler) return refusal(`Command ${cmd} not allowed by ACL`, 'permission-denied');
          return { ok: true, body: JSON.stringify(await handler(argsOf(message))) };
        }
        if (cmd === 'choose_workspace_folder') return { ok: true, body: JSON.stringify(await pickFolder()) };
        const answer = await driver.request(cmd, argsOf(message));
        if (!('err' in answer)) return { ok: true, body: JSON.stringify(answer.ok) };
        return { ok: false, body: answer.err, kind: answer.kind ?? 'other', code: answer.code ?? null };
      } catch (error) {
        if (error && error.ok === false) return error;
        errors.push(`${cmd}: ${error.stack ?? error}`);
        return refusal(String(error.message ?? error), 'other');
      }
    });
    await context.addInitScript(standIn(pageScripts(launchKey)));

    page = await context.newPage();
    page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
    page.on('console', (message) => {
      if (message.type() === 'error') errors.push(`console: ${message.text()}`);
    });
    // Downloads the page starts itself (links with a download attribute).
    page.on('download', async (download) => {
      mkdirSync(dirs.downloads, { recursive: true });
      const path = unusedName(dirs.downloads, download.suggestedFilename());
      await download.saveAs(path);
      downloads.push({ path, fileName: download.suggestedFilename(), mimeType: null, text: readFileSync(path, 'utf8') });
    });

    if (Object.keys(stored).length) {
      // An empty document of the same origin, to seed local storage before the first load.
      await page.goto(new URL('/__blank', server.url).href);
      await page.evaluate((values) => {
        for (const [key, value] of Object.entries(values)) localStorage.setItem(key, value);
      }, stored);
    }
    await page.goto(server.url);
    if (wait) await waitFor('the page to call the driver', () => calls > 0, 15000);

    let closed = false;
    return {
      page,
      context,
      driver,
      answers,
      dialogs,
      downloads,
      errors,
      dirs,
      commands,
      workspace: workspacePath,
      opened: () => openedSoFar(dirs),
      holdEvents() {
        held = true;
        return () => {
          held = false;
          if (!delivering) void deliver();
        };
      },
      async close({ flush = true, keep = false, mode = 'ask' } = {}) {
        if (closed) return;
        closed = true;
        try {
          if (flush && !page.isClosed()) {
            await page
              .evaluate((closing) => window.__HARROWMERE_SHELL_HOOKS__?.beforeClose(closing), mode)
              .catch((error) => errors.push(`closing: ${error.message}`));
          }
        } finally {
          await context.close().catch(() => {});
          await ownBrowser?.close().catch(() => {});
          await server.close();
          await driver.stop();
          if (!keep) await dirs.remove();
        }
      },
    };
  } catch (error) {
    await context?.close().catch(() => {});
    await ownBrowser?.close().catch(() => {});
    await server?.close();
    await driver?.stop();
    await dirs.remove();
    throw error;
  }
}
