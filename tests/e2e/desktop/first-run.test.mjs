// The first-run Workspace screen and the ready layout, on the real program.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { writeFiles } from '../support/home.mjs';
import { RealInput } from '../support/real-input.mjs';
import { answerNativeDialog, driverCommands, launchInHome, pageSettled, screenshot, waitFor } from './harness.mjs';

// This web view's automation answers element clicks and key input with "unsupported
// operation", so the page is driven through its own DOM events: a click on the button, and
// for the field the value setter plus an input event, which is what React listens to.
async function clickButton(session, label) {
  const clicked = await session.execute(
    `const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0]);
     if (!button) return false;
     button.click();
     return true;`,
    label,
  );
  assert.ok(clicked, `a button labelled ${label}`);
}

async function typeInto(session, id, text) {
  await session.execute(
    `const field = document.getElementById(arguments[0]);
     const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
     field.focus();
     setValue.call(field, arguments[1]);
     field.dispatchEvent(new Event('input', { bubbles: true }));`,
    id,
    text,
  );
}

async function bodyText(session) {
  return session.execute('return document.body.innerText');
}

async function appearance(session) {
  return session.execute(`return {
    dark: document.documentElement.classList.contains('dark'),
    skin: document.documentElement.getAttribute('data-skin'),
    body: getComputedStyle(document.body).backgroundColor,
  }`);
}

describe('first run', () => {
  let program;
  let dirs;
  let session;

  before(async () => {
    program = await launchInHome((home) => {
      // A default folder that already holds files is never taken over without asking, so an
      // empty configuration leads to the first-run screen instead of a ready Workspace.
      mkdirSync(join(home.documents, 'Harrowmere'), { recursive: true });
      writeFileSync(join(home.documents, 'Harrowmere', 'shopping.md'), '- bread\n');
    });
    ({ dirs, session } = program);
  });

  after(() => program?.stop());

  it('shows the first-run screen for an empty configuration, in the dark skin', async () => {
    await waitFor('the first-run screen', async () => (await bodyText(session)).includes('Choose a local Workspace'));
    const text = await bodyText(session);
    assert.match(text, /Workspace recovery/i);
    for (const label of ['Choose Workspace', 'Use typed path', 'Inspect path', 'Choose Default Workspace']) {
      assert.ok(text.includes(label), label);
    }
    assert.equal(await session.execute("return document.getElementById('workspace-path').value"), '');
    assert.deepEqual(await appearance(session), { dark: true, skin: 'midnight', body: 'rgb(2, 6, 23)' });
    assert.equal((await screenshot(session, 'desktop-first-run.png')).subarray(1, 4).toString(), 'PNG');
  });

  it('opens a typed folder as the Workspace and shows the layout', async () => {
    const folder = join(dirs.home, 'Notes Workspace');
    await typeInto(session, 'workspace-path', `  ${folder} `);
    assert.equal(await session.execute("return document.getElementById('workspace-path').value"), `  ${folder} `);

    await clickButton(session, 'Inspect path');
    await waitFor('the inspection', async () =>
      (await bodyText(session)).includes('This folder does not exist yet. Harrowmere can create and initialize it.'),
    );

    await clickButton(session, 'Use typed path');
    await waitFor('the layout', () =>
      session.execute(`return document.querySelector('aside[aria-label="Sidebar"]') !== null`),
    );
    assert.ok(!(await bodyText(session)).includes('Choose a local Workspace'));
    assert.deepEqual(await appearance(session), { dark: true, skin: 'midnight', body: 'rgb(2, 6, 23)' });
    assert.ok(existsSync(join(folder, '.harrowmere')), 'the typed folder was initialised');
    const remembered = readFileSync(join(dirs.config, 'org.harrowmere.app', 'workspace.json'), 'utf8');
    assert.ok(remembered.includes(JSON.stringify(folder).slice(1, -1)), remembered);
    assert.equal((await screenshot(session, 'desktop-ready-layout.png')).subarray(1, 4).toString(), 'PNG');
  });
});

describe('first run with the default folder already holding files', () => {
  let program;
  let dirs;
  let session;
  let defaultFolder;

  // The question is a native message box, a window of its own.
  const answerQuestion = (key) => answerNativeDialog(dirs, 'key', key);

  before(async () => {
    const prepare = (home) => {
      defaultFolder = join(home.documents, 'Harrowmere');
      mkdirSync(defaultFolder, { recursive: true });
      writeFileSync(join(defaultFolder, 'shopping.md'), '- bread\n');
    };
    program = await launchInHome(prepare, ({ session: started }) =>
      waitFor('the first-run screen', async () => (await bodyText(started)).includes('Choose a local Workspace')),
    );
    ({ dirs, session } = program);
  });

  after(() => program?.stop());

  it('takes it over only after OK to the awaited question', async () => {
    const question = await session.execute(
      "return [...document.querySelectorAll('main p')].map((p) => p.textContent).find((t) => t.includes('not initialized'))",
    );
    assert.ok(question, 'the status message is shown');

    // Cancel: the folder stays as it was and the screen stays.
    await clickButton(session, 'Choose Default Workspace');
    await answerQuestion('Escape');
    // Whatever the page did with the answer, it has asked of the Workspace by now.
    await pageSettled(session);
    assert.ok((await bodyText(session)).includes('Choose a local Workspace'));
    assert.deepEqual(readdirSync(defaultFolder), ['shopping.md']);

    await clickButton(session, 'Choose Default Workspace');
    await answerQuestion('Return');
    await waitFor('the layout', () => session.execute(`return document.querySelector('aside[aria-label="Sidebar"]') !== null`));
    assert.ok(existsSync(join(defaultFolder, '.harrowmere')), 'the default folder was initialised');
    assert.equal(readFileSync(join(defaultFolder, 'shopping.md'), 'utf8'), '- bread\n');
  });
});

describe('recovery of a missing remembered Workspace, typed for real', () => {
  let program;
  let dirs;
  let session;
  let input;
  let missing;
  let folder;
  const typedPath = () => session.execute("return document.getElementById('workspace-path').value");

  before(async () => {
    const prepare = (home) => {
      // The remembered folder is gone, as after a rename or with its drive not mounted.
      missing = join(home.home, 'USB drive', 'Notes');
      writeFiles(home.config, {
        'org.harrowmere.app/workspace.json': `${JSON.stringify({ version: 1, lastWorkspacePath: missing }, null, 2)}\n`,
      });
      folder = join(home.home, 'Grüße 日本語');
      writeFiles(folder, { 'Reise.md': '# Reise nach Kyōto\n' });
    };
    program = await launchInHome(prepare, async (started) => {
      await waitFor('the recovery screen', async () => /Workspace recovery/i.test(await bodyText(started.session)));
      input = await RealInput.attach(started.session, started.dirs);
    });
    ({ dirs, session } = program);
  });

  after(() => program?.stop());

  it('offers no path, so the missing folder is not created again by one click', async () => {
    assert.equal(await typedPath(), '');
    await input.click({ text: 'Use typed path' });
    await input.answerDialog('Return');
    assert.match(await bodyText(session), /Workspace recovery/i);
    assert.ok(!existsSync(join(dirs.home, 'USB drive')), 'nothing was created where the Workspace was');
  });

  it('undoes and redoes typing with the keys, and opens a typed non-ASCII folder after OK to the question', async () => {
    await input.click('#workspace-path');
    await input.type(folder);
    await waitFor('the typed path', async () => (await typedPath()) === folder);
    // The engine binds no undo key of its own; the window's editing keys do.
    input.key('ctrl+z');
    await waitFor('the typing undone', async () => (await typedPath()) === '');
    input.key('ctrl+shift+z');
    await waitFor('the typing redone', async () => (await typedPath()) === folder);

    await input.click({ text: 'Use typed path' });
    await input.answerDialog('Return');
    await waitFor('the layout', () => session.execute(`return document.querySelector('aside[aria-label="Sidebar"]') !== null`));
    assert.ok(existsSync(join(folder, '.harrowmere')), 'the typed folder was initialised');
    assert.equal(readFileSync(join(folder, 'Reise.md'), 'utf8'), '# Reise nach Kyōto\n');
    const remembered = readFileSync(join(dirs.config, 'org.harrowmere.app', 'workspace.json'), 'utf8');
    assert.ok(remembered.includes(folder), remembered);
  });
});

describe('a remembered Workspace whose Board file another program left unreadable', () => {
  let program;
  let dirs;
  let session;
  let input;
  let workspace;
  const broken = '{\n  "format": "vexo-daily-board",\n  "tasks": [\n';
  const remembered = () => readFileSync(join(dirs.config, 'org.harrowmere.app', 'workspace.json'), 'utf8');
  let rememberedBefore;

  before(async () => {
    const prepare = (home) => {
      workspace = join(home.home, 'Journal');
      writeFiles(workspace, { 'Reise.md': '# Reise nach Kyōto\n' });
      driverCommands(home, { cmd: 'activate_workspace', args: { path: workspace, allowNonEmpty: true } });
      writeFileSync(join(workspace, '.harrowmere', 'board.json'), broken);
    };
    program = await launchInHome(prepare, async (started) => {
      await waitFor('the recovery screen', async () => /Workspace recovery/i.test(await bodyText(started.session)));
      input = await RealInput.attach(started.session, started.dirs);
    });
    ({ dirs, session } = program);
    rememberedBefore = remembered();
  });

  after(() => program?.stop());

  it('says at start which file keeps it closed, changes nothing, and opens once the file is removed', async () => {
    const shown = await session.execute("return [...document.querySelectorAll('main p')].map((p) => p.textContent).join('\\n')");
    const escaped = workspace.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    assert.match(
      shown,
      new RegExp(
        `The Board file \\.harrowmere/board\\.json cannot be read: EOF while parsing a list at line \\d+ column \\d+\\. The Workspace ${escaped} stays closed until that file is mended or removed; its notes are untouched\\.`,
      ),
    );
    assert.equal(readFileSync(join(workspace, '.harrowmere', 'board.json'), 'utf8'), broken);
    assert.equal(readFileSync(join(workspace, 'Reise.md'), 'utf8'), '# Reise nach Kyōto\n');
    assert.equal(remembered(), rememberedBefore);

    rmSync(join(workspace, '.harrowmere', 'board.json'));
    await input.click('#workspace-path');
    await input.type(workspace);
    await input.click({ text: 'Use typed path' });
    await waitFor('the layout', () => session.execute(`return document.querySelector('aside[aria-label="Sidebar"]') !== null`));
    assert.match(await bodyText(session), /Reise/);
    assert.deepEqual(JSON.parse(readFileSync(join(workspace, '.harrowmere', 'board.json'), 'utf8')).tasks, []);
  });
});
