// The real program on a case-sensitive disk: a Daily file spelled "….MD" gets no Calendar dot
// and opens as itself from the tree; its day opens the Daily note at the exact path, another
// file, and typing there leaves the variant untouched.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { artifacts, launchOnWorkspace, reloadWith, waitFor } from './harness.mjs';

const now = new Date();
const pad = (n) => String(n).padStart(2, '0');
const folder = `Daily/${now.getFullYear()}/${pad(now.getMonth() + 1)}`;
const date = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate() === 3 ? 4 : 3)}`;
const variant = `${folder}/${date}.MD`;
const daily = `${folder}/${date}.md`;

async function screenshot(session, name) {
  await session.run('await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))');
  await sleep(300);
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(join(artifacts, name), await session.screenshot());
}

describe('Daily case variants on the real program', () => {
  let program;
  let session;
  let input;
  const read = (relative) => (existsSync(join(program.workspace, relative)) ? readFileSync(join(program.workspace, relative), 'utf8') : null);
  const editorText = () => session.execute(`return document.querySelector('textarea.note-input')?.value ?? null`);

  before(async () => {
    program = await launchOnWorkspace({ files: { [variant]: 'upper spelling\n' }, ready: '[role="tree"]' });
    ({ session, input } = program);
  });

  after(() => program?.stop());

  it('shows no dot, opens the variant from the tree and the Daily note from the Calendar', async () => {
    const cell = `[aria-label="Calendar"] button[aria-label="${date}"]`;
    await waitFor('the Calendar', () => session.execute('return document.querySelector(arguments[0]) !== null', cell));
    assert.equal(await session.execute('return document.querySelector(arguments[0]).querySelector(\'[data-testid="daily-dot"]\')', cell), null);

    // Today's note opened its folders in the tree; the variant lies beside it.
    const row = `[role="treeitem"][title="${variant}"]`;
    if (!(await session.execute('return document.querySelector(arguments[0]) !== null', row))) {
      for (const level of ['Daily', folder.split('/').slice(0, 2).join('/'), folder]) {
        const item = `[role="treeitem"][title="${level}"]`;
        if (await session.execute(`return document.querySelector(arguments[0])?.getAttribute('aria-expanded') !== 'true'`, item)) await input.click(item);
      }
    }
    await input.click(row);
    await waitFor('the variant in the editor', async () => (await editorText()) === 'upper spelling\n');
    await screenshot(session, 'daily-case-variant-dark.png');

    await input.click(cell);
    await waitFor('the empty Daily note', async () => (await editorText()) === '');
    await input.click('textarea.note-input');
    await input.type('Tagebuch ü');
    await waitFor('the Daily note on disk', () => read(daily) === 'Tagebuch ü', 5000);
    assert.equal(read(variant), 'upper spelling\n');

    await reloadWith(session, { 'harrowmere-skin-v1': 'daylight' }, cell);
    await waitFor('the dot of the Daily note now written', () =>
      session.execute('return document.querySelector(arguments[0]).querySelector(\'[data-testid="daily-dot"]\') !== null', cell),
    );
    await screenshot(session, 'daily-case-light.png');
  });
});
