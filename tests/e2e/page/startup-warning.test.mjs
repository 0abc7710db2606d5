// A leftover temporary file that cannot be moved into the recovery folder does not keep the
// Workspace from opening: the notes are there, and the banner names the file. The fault seam
// stands in for a read-only folder, since the suites run as root.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { artifacts } from '../support/home.mjs';
import { launchPageWithDriver } from '../support/page-with-driver.mjs';

describe('a stale temporary file that cannot be moved', () => {
  let app;

  before(async () => {
    app = await launchPageWithDriver({
      workspace: { 'Notes/Plan.md': 'plan\n', 'Notes/ro/.a.md.vexo-tmp-7-1-3': 'stuck' },
      prepare: (dirs) => {
        dirs.env.HARROWMERE_FAULT = 'rename:1+:EACCES:/.a.md.vexo-tmp-7-1-3';
      },
    });
  });

  after(() => app?.close());

  it('opens the Workspace and names the file in the start-up warning', async () => {
    const { page } = app;
    await page.getByRole('treeitem', { name: 'Notes' }).waitFor();
    const banner = page.getByRole('alert');
    await banner.waitFor();
    assert.match(await banner.innerText(), /left where they are: Notes\/ro\/\.a\.md\.vexo-tmp-7-1-3\./);
    await page.screenshot({ path: join(artifacts, 'startup-warning.png') });
  });
});
