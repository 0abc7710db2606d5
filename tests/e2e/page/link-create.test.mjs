// "+ [[link]]" in a note's tasks and links, in Chromium with the real driver behind it: a note
// that cannot be made is told of with the reason, nothing is written outside the Workspace,
// and one that can is made in Notes and opened.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { waitFor } from '../support/home.mjs';
import { launchPageWithDriver } from '../support/page-with-driver.mjs';

describe('creating the note a link names', () => {
  let app;
  let page;

  before(async () => {
    app = await launchPageWithDriver({ workspace: { 'Plan.md': 'See [[../../outside]] and [[Ideas]]\n' } });
    ({ page } = app);
    await page.getByRole('treeitem', { name: 'Plan.md' }).click();
    await page.getByRole('tab', { name: 'Plan' }).waitFor();
    await page.getByText('Document tasks and links').click();
  });

  after(() => app?.close());

  it('tells why a note cannot be made, and makes and opens one that can', async () => {
    await page.getByRole('button', { name: '+ [[../../outside]]' }).click();
    const notice = page.getByRole('status');
    await waitFor('the reason', async () => ((await notice.textContent().catch(() => null)) ?? '').startsWith('The note for [[../../outside]] could not be created: '));
    const told = await notice.textContent();
    assert.ok(told.length > 'The note for [[../../outside]] could not be created: '.length, told);
    assert.equal(existsSync(join(app.dirs.home, 'outside.md')), false);

    await page.getByRole('button', { name: '+ [[Ideas]]' }).click();
    await page.getByRole('tab', { name: 'Ideas' }).waitFor();
    assert.equal(existsSync(join(app.workspace, 'Notes', 'Ideas.md')), true);
  });
});
