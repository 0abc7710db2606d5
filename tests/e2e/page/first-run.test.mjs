// The first-run screen in Chromium with the real driver behind it, typed for real.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { waitFor, writeFiles } from '../support/home.mjs';
import { launchPageWithDriver } from '../support/page-with-driver.mjs';

describe('first run, typed for real', () => {
  let app;
  let folder;

  before(async () => {
    app = await launchPageWithDriver({
      // A default folder that already holds files is never taken over without asking, so the
      // page shows the first-run screen.
      prepare: (dirs) => {
        writeFiles(dirs.documents, { 'Harrowmere/shopping.md': '- bread\n' });
        folder = join(dirs.home, 'Grüße 日本語');
        writeFiles(folder, { 'Reise.md': '# Reise nach Kyōto\n' });
      },
    });
  });

  after(() => app?.close());

  it('opens a typed non-ASCII folder that holds files only after OK to the question', async () => {
    const { page } = app;
    await page.getByText('Choose a local Workspace').waitFor();
    const field = page.getByLabel('Workspace path');
    await field.click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type(folder);
    assert.equal(await field.inputValue(), folder);

    app.answers.push('Cancel');
    await page.getByRole('button', { name: 'Use typed path' }).click();
    await waitFor('the answer', () => app.dialogs.some((d) => d.answer === 'Cancel'));
    await page.getByRole('button', { name: 'Use typed path' }).waitFor();
    assert.deepEqual(readdirSync(folder), ['Reise.md']);
    assert.ok(await page.getByText('Choose a local Workspace').isVisible());

    app.answers.push('Ok');
    await page.getByRole('button', { name: 'Use typed path' }).click();
    await page.getByRole('complementary', { name: 'Sidebar' }).waitFor();

    const questions = app.dialogs.filter((d) => d.kind === 'question');
    assert.deepEqual(
      questions.map((d) => d.answer),
      ['Cancel', 'Ok'],
    );
    assert.match(questions[0].message, /^This folder already contains files/);
    assert.ok(existsSync(join(folder, '.harrowmere')), 'the typed folder was initialised');
    assert.equal(readFileSync(join(folder, 'Reise.md'), 'utf8'), '# Reise nach Kyōto\n');
    const remembered = JSON.parse(readFileSync(join(app.dirs.config, 'org.harrowmere.app', 'workspace.json'), 'utf8'));
    assert.equal(Object.values(remembered).find((v) => typeof v === 'string' && v.includes('Grüße')), folder);
    assert.deepEqual(app.errors, []);
  });
});
