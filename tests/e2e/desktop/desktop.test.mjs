// The real program under Xvfb, driven through WebKitWebDriver.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { notesHolding } from '../support/home.mjs';
import { RealInput } from '../support/real-input.mjs';
import {
  answerNativeDialog,
  app,
  driverFor,
  isRunning,
  launchInHome,
  makeHome,
  openedSoFar,
  programPid,
  scaled,
  screenshot,
  typeIntoPicker,
  visibleWindows,
  waitFor,
  windowsTitled,
} from './harness.mjs';

const internals = 'window.__HARROWMERE_INTERNALS__';

describe('the desktop program', () => {
  let program;
  let dirs;
  let session;

  before(async () => {
    program = await launchInHome();
    ({ dirs, session } = program);
  });

  after(() => program?.stop());

  it('shows the page in the main window', async () => {
    assert.equal(await session.title(), 'Harrowmere');
    assert.equal(await session.currentUrl(), 'harrowmere://app/index.html');
    const rect = await session.windowRect();
    assert.deepEqual([rect.width, rect.height], [1280, 820]);
    await waitFor('the page to render', () => session.execute('return document.body.innerText.trim().length > 0'));
    const png = await screenshot(session, 'desktop-main.png');
    assert.equal(png.subarray(1, 4).toString(), 'PNG');
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1280, 820]);
  });

  it('keeps the window at least 900 by 600', async () => {
    await session.setWindowRect({ width: 700, height: 400 });
    const rect = await session.windowRect();
    assert.ok(rect.width >= 900 && rect.height >= 600, JSON.stringify(rect));
    await session.setWindowRect({ width: 1280, height: 820 });
  });

  it('answers commands with parsed replies and refusals that carry their kind', async () => {
    const resolved = await session.run(`return ${internals}.invoke('inspect_workspace_candidate', { path: arguments[0] })`, dirs.documents);
    assert.equal(resolved.ok, true, resolved.error);
    assert.equal(resolved.value.path, dirs.documents);
    assert.equal(resolved.value.exists, true);

    const refusals = [
      [
        ['read_workspace_file', {}],
        'invalid args `relativePath` for command `read_workspace_file`: command read_workspace_file missing required key relativePath',
        'invalid-input',
      ],
      [['Read_Workspace_File', {}], 'Command Read_Workspace_File not found', 'not-found'],
      [['shell:window.close', {}], 'Command shell:window.close not allowed by ACL', 'permission-denied'],
      [['shell:dialog.pick_folder', {}], 'Command shell:dialog.pick_folder not allowed by ACL', 'permission-denied'],
      [['shell:window.fly', {}], 'Command shell:window.fly not found', 'not-found'],
      [['shell:opener.open_url', { url: 'file:///etc/passwd' }], 'Not allowed to open URL file:///etc/passwd', 'permission-denied'],
    ];
    for (const [[cmd, args], text, kind] of refusals) {
      const r = await session.run(
        `return ${internals}.invoke(arguments[0], arguments[1]).then(() => 'resolved', (e) => ({ text: e.message, kind: e.kind, code: e.code }))`,
        cmd,
        args,
      );
      assert.deepEqual(r, { ok: true, value: { text, kind, code: null } }, cmd);
    }
  });

  it('serves the page shell for the root and for unknown paths, without a content policy', async () => {
    const r = await session.run(`
      const get = async (path) => { const res = await fetch(path); return { text: await res.text(), type: res.headers.get('content-type'), csp: res.headers.get('content-security-policy') }; };
      const script = document.querySelector('script[type=module]').getAttribute('src');
      return { root: await get('/'), shell: await get('/index.html'), unknown: await get('/no/such/page'), script: await get(script),
               meta: document.querySelector('meta[http-equiv="Content-Security-Policy" i]') !== null };`);
    assert.equal(r.ok, true, r.error);
    const { root, shell, unknown, script, meta } = r.value;
    assert.match(shell.text, /^<!doctype html>/i);
    assert.equal(root.text, shell.text);
    assert.equal(unknown.text, shell.text);
    assert.match(root.type, /^text\/html/);
    assert.match(script.type, /^text\/javascript/);
    assert.notEqual(script.text, shell.text);
    assert.equal(root.csp, null);
    assert.equal(meta, false);
  });

  it('delivers native events to listeners until they unlisten', async () => {
    const workspace = join(dirs.home, 'Notes');
    const activated = await session.run(`return ${internals}.invoke('activate_workspace', { path: arguments[0], allowNonEmpty: false })`, workspace);
    assert.equal(activated.ok, true, activated.error);
    assert.equal(activated.value.state, 'ready');

    const listening = await session.run(`
      window.__events = [];
      window.__listenerId = await ${internals}.listen('workspace-file-change', (e) => window.__events.push(e));
      return window.__listenerId;`);
    assert.equal(listening.ok, true, listening.error);

    // A name that would break out of a script if it were ever spliced into one.
    const name = 'it\'s "quoted" <script>alert(1)<script&gt; ${1}.md';
    writeFileSync(join(workspace, name), '# hello\n');
    const events = await waitFor('a change event', async () => {
      const got = await session.execute('return window.__events');
      return got.some((e) => e.payload.changes.some((c) => c.relativePath === name)) && got;
    });
    const event = events.find((e) => e.payload.changes.some((c) => c.relativePath === name));
    assert.equal(event.event, 'workspace-file-change');
    assert.equal(event.id, listening.value);
    assert.equal(typeof event.payload.changes[0].kind, 'string');

    // A second listener stays: it hears the next change after the first would have (listeners
    // hear an event in the order they came), so once it has, the first is known to have heard nothing.
    const stopped = await session.run(`
      window.__control = [];
      await ${internals}.listen('workspace-file-change', (e) => window.__control.push(...e.payload.changes.map((c) => c.relativePath)));
      await ${internals}.unlisten('workspace-file-change', window.__listenerId);
      window.__events = [];
      return true;`);
    assert.equal(stopped.ok, true, stopped.error);
    writeFileSync(join(workspace, 'after-unlisten.md'), 'x\n');
    await waitFor('the change at the listener that stayed', () => session.execute(`return window.__control.includes('after-unlisten.md')`));
    assert.deepEqual(await session.execute('return window.__events'), []);
  });

  it('opens the Workspace folder and new-window links with the system, and only those', async () => {
    const opened = await session.run(`return ${internals}.invoke('open_workspace_folder', {})`);
    assert.equal(opened.ok, true, opened.error);
    const workspace = join(dirs.home, 'Notes');
    await waitFor('the folder to open', () => openedSoFar(dirs).some((u) => u === workspace || u === `file://${workspace}`));

    // WebKit's driver has no input actions for this program, so the clicks are dispatched in
    // the page; the link rule sees the same event either way.
    await session.execute(`
      const click = (href, target, keys = {}) => {
        const a = document.createElement('a');
        a.href = href;
        if (target) a.target = target;
        document.body.append(a);
        a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, composed: true, button: 0, ...keys }));
        a.remove();
      };
      click('https://example.org/blank', '_blank');
      click('https://example.org/control', '', { ctrlKey: true });
      click('mailto:someone@example.org', '', { shiftKey: true });
      click('file:///etc/hostname', '_blank');
      click('https://example.org/plain', '');
      click('https://example.org/alt', '_blank', { altKey: true });
      click('https://example.org/middle', '_blank', { button: 1 });
      const prevented = document.createElement('a');
      prevented.href = 'https://example.org/prevented';
      prevented.target = '_blank';
      prevented.addEventListener('click', (e) => e.preventDefault());
      document.body.append(prevented);
      prevented.click();
      prevented.remove();
      // Opened, and clicked last: the window hands links to the system in the order they came,
      // so by the time this one is opened every click before it has had its answer.
      click('https://example.org/last', '_blank');`);
    const links = () => openedSoFar(dirs).filter((u) => !u.includes(workspace));
    const expected = ['https://example.org/blank', 'https://example.org/control', 'https://example.org/last', 'mailto:someone@example.org'];
    await waitFor('the links to open', () => expected.every((u) => links().includes(u)));
    assert.deepEqual(links().sort(), expected);
    // The plain click was the page's; the window never leaves the application.
    assert.equal(await session.currentUrl(), 'harrowmere://app/index.html');
  });

  it('never navigates away or opens windows', async () => {
    // A page that is let go fires beforeunload as soon as the window allows the navigation.
    const r = await session.run(`
      window.__leaving = false;
      addEventListener('beforeunload', () => { window.__leaving = true; }, { once: true });
      const opened = window.open('https://example.org/popup');
      location.href = 'https://example.org/away';
      // Not a wait for time: the navigation asks the window from a task of its own, queued before
      // this one, so the question is on its way once this has run.
      await new Promise((resolve) => setTimeout(resolve, 0));
      return opened === null;`);
    assert.equal(r.ok, true, r.error);
    assert.equal(r.value, true, 'no window opened');
    // The window answered that question before it passed this answer on; the page had the
    // window's decision before it reads the next script.
    await session.execute('return null');
    assert.deepEqual(await session.execute('return { leaving: window.__leaving, href: location.href }'), {
      leaving: false,
      href: 'harrowmere://app/index.html',
    });
    assert.equal(await session.currentUrl(), 'harrowmere://app/index.html');
  });

  it('answers only its own page, not a frame inside it', async () => {
    const r = await session.run(`
      const frame = document.createElement('iframe');
      frame.srcdoc = '<p>inner</p>';
      document.body.append(frame);
      await new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
      const inner = frame.contentWindow;
      const channel = inner.webkit.messageHandlers.harrowmere;
      const outcome = await channel.postMessage({ key: 'guess', cmd: 'inspect_workspace_candidate', args: '{"path":"/"}' })
        .then((v) => ({ answered: v }), (e) => ({ refused: String(e && e.message ? e.message : e) }));
      frame.remove();
      return { internals: inner.__HARROWMERE_INTERNALS__ === undefined, outcome };`);
    assert.equal(r.ok, true, r.error);
    assert.deepEqual(r.value, { internals: true, outcome: { refused: 'This page may not call Harrowmere.' } });
  });

  it('saves downloads in Downloads under a name that replaces nothing', async () => {
    const first = await session.run(`return ${internals}.download('harrowmere-backup-2024-05-01.json', 'application/json', '{"a":1}')`);
    const second = await session.run(`return ${internals}.download('harrowmere-backup-2024-05-01.json', 'application/json', '{"a":2}')`);
    assert.deepEqual(first, { ok: true, value: join(dirs.downloads, 'harrowmere-backup-2024-05-01.json') });
    assert.deepEqual(second, { ok: true, value: join(dirs.downloads, 'harrowmere-backup-2024-05-01 (1).json') });
    assert.equal(readFileSync(first.value, 'utf8'), '{"a":1}');
    assert.equal(readFileSync(second.value, 'utf8'), '{"a":2}');

    // Downloads the web view starts itself: links with a download attribute, and a blob that
    // would otherwise replace the page.
    const boardExports = () => readdirSync(dirs.downloads).filter((n) => n.startsWith('harrowmere-board-')).sort();
    const save = async (text, name) => {
      const before = readdirSync(dirs.downloads).length;
      await session.execute(
        `const a = document.createElement('a');
         a.href = URL.createObjectURL(new Blob([arguments[0]], { type: 'text/markdown' }));
         if (arguments[1]) a.download = arguments[1];
         document.body.append(a);
         a.click();
         a.remove();`,
        text,
        name,
      );
      // The web view hands each download over on its own time; the next starts once it has.
      await waitFor(`the download of ${name ?? 'the blob'}`, () => readdirSync(dirs.downloads).length === before + 1, 30000);
    };
    await save('# Board one', 'harrowmere-board-2024-05-01.md');
    await save('# Board two', 'harrowmere-board-2024-05-01.md');
    await save('# Not a page', null);
    assert.deepEqual(boardExports(), ['harrowmere-board-2024-05-01 (1).md', 'harrowmere-board-2024-05-01.md']);
    const contents = boardExports().map((n) => readFileSync(join(dirs.downloads, n), 'utf8'));
    assert.deepEqual(contents.sort(), ['# Board one', '# Board two']);
    assert.equal(await session.currentUrl(), 'harrowmere://app/index.html');
  });

  const answerDialog = (...args) => answerNativeDialog(dirs, ...args);

  it('shows native message boxes: alert does not wait, confirm resolves true only for OK', async () => {
    // The message box is still open when the script goes on: the alert returned without waiting
    // for an answer, within a second of a quiet machine.
    const alerted = await session.execute(
      `const before = performance.now();
       const result = window.alert('Saved.');
       return { result: result === undefined, quick: performance.now() - before < arguments[0] };`,
      scaled(1000),
    );
    assert.deepEqual(alerted, { result: true, quick: true });
    await answerDialog('key', 'Return');

    for (const [key, expected] of [['Return', true], ['Escape', false]]) {
      await session.execute(`
        window.__answer = 'pending';
        const answer = window.confirm('Delete this note?');
        window.__isPromise = answer instanceof Promise;
        answer.then((value) => { window.__answer = value; });`);
      assert.equal(await session.execute('return window.__isPromise'), true);
      await answerDialog('key', key);
      await waitFor('the answer', () => session.execute("return window.__answer !== 'pending'"));
      assert.equal(await session.execute('return window.__answer'), expected, key);
    }
  });

  it('chooses a folder off the main thread: null when cancelled, the path when chosen', async () => {
    const choose = () =>
      session.execute(`window.__pick = 'pending';
        ${internals}.invoke('choose_workspace_folder', {}).then((v) => { window.__pick = v; }, (e) => { window.__pick = { rejected: e }; });`);
    const answer = async () => {
      await waitFor('the answer', () => session.execute("return window.__pick !== 'pending'"));
      return session.execute('return window.__pick');
    };

    await choose();
    await waitFor('the picker', () => visibleWindows(dirs).length >= 2);
    // The window and other commands keep working while the picker is open.
    const other = await session.run(`return ${internals}.invoke('inspect_workspace_candidate', { path: arguments[0] })`, dirs.documents);
    assert.equal(other.ok, true, other.error);
    await answerDialog('key', 'Escape');
    assert.equal(await answer(), null);

    const chosen = join(dirs.home, 'Chosen folder');
    mkdirSync(chosen);
    await choose();
    const picker = await waitFor('the picker', () => visibleWindows(dirs).find((w) => !windowsTitled(dirs.env, 'Harrowmere').includes(w)));
    typeIntoPicker(dirs, picker, chosen);
    await answerDialog('key', 'Return');
    assert.equal(await answer(), chosen);
  });
});

describe('closing', () => {
  // Closing the WebDriver session would tear the page down at once; a termination signal asks
  // the window to close the way the desktop does. Each launch gets its own driver, because the
  // driver is left waiting for a program that ended under it.
  async function withProgram(body) {
    const dirs = makeHome();
    const wd = await driverFor(dirs);
    try {
      const session = await wd.launch();
      // The page's store sets its own close handler as it starts, replacing one set before.
      await waitFor('the page to start', () =>
        session.execute(`return document.querySelector('aside[aria-label="Sidebar"], #workspace-path') !== null`),
      30000);
      return await body({ dirs, session });
    } finally {
      await wd.stop();
      await dirs.remove();
    }
  }

  async function quit(dirs) {
    const pid = programPid(dirs);
    assert.ok(pid, 'the program process');
    process.kill(pid, 'SIGTERM');
    await waitFor('the program to end', () => !isRunning(pid), 15000);
  }

  const downloaded = (dirs) => (readdirSync(dirs.home).includes('Downloads') ? readdirSync(dirs.downloads) : []);

  async function closeWith(closeHandler) {
    return withProgram(async ({ dirs, session }) => {
      await session.execute(`${internals}.setCloseHandler(${closeHandler})`);
      await quit(dirs);
      return downloaded(dirs);
    });
  }

  it('waits for the page to save before the window goes', async () => {
    const saved = await closeWith(`async () => {
      // A save that takes a while, not a wait for an event: the window must wait for it.
      await new Promise((resolve) => setTimeout(resolve, 1200));
      await ${internals}.download('flushed-before-close.txt', 'text/plain', 'saved');
    }`);
    assert.deepEqual(saved, ['flushed-before-close.txt']);
  });

  it('closes even when the save never finishes', async () => {
    assert.deepEqual(await closeWith('() => new Promise(() => {})'), []);
  });

  // Twenty runs in a row by hand (HARROWMERE_E2E_QUIT_RUNS=20); one in the suite.
  const runs = Number(process.env.HARROWMERE_E2E_QUIT_RUNS ?? 1);
  it(`saves what was typed when quitting right after typing (${runs} runs)`, async () => {
    const editor = 'textarea.note-input';
    for (let run = 1; run <= runs; run++) {
      const text = `Grüße, Lauf ${run}`;
      const saved = await withProgram(async ({ dirs, session }) => {
        const input = await RealInput.attach(session, dirs);
        await input.click(editor);
        await input.type(text);
        // Quit while the edit still waits for its autosave.
        const shown = () => session.execute('return document.querySelector(arguments[0]).value', editor);
        await waitFor('the typing to reach the page', async () => (await shown()).includes(text)).catch(async (error) => {
          throw new Error(`${error.message}: the editor holds ${JSON.stringify(await shown())}`);
        });
        await quit(dirs);
        return notesHolding(dirs.documents, text);
      });
      assert.equal(saved.length, 1, `run ${run}: the note holding the typed text`);
    }
  });
});

describe('start-up', () => {
  it('ends with 101 and a message when there is no display', async () => {
    const dirs = makeHome();
    try {
      const env = { ...dirs.env };
      delete env.DISPLAY;
      delete env.WAYLAND_DISPLAY;
      const r = spawnSync(app, [], { env, encoding: 'utf8', timeout: scaled(30000) });
      assert.equal(r.status, 101, r.stderr);
      assert.match(r.stderr, /display/);
    } finally {
      await dirs.remove();
    }
  });
});
