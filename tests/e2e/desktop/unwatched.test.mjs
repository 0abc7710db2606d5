// Folders the change watcher cannot follow (here the system's watch limit, made to fail through
// the fault seam for folders named Deep) are told to the user in the real program: at start,
// and again when another such folder appears, with what it means.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';

import { launchOnWorkspace, waitFor } from './harness.mjs';

describe('folders the watcher cannot follow', () => {
  let program = null;
  after(async () => {
    await program?.stop().catch(() => {});
  });

  it('are named in the banner at start and when one more appears', async () => {
    program = await launchOnWorkspace({
      files: { 'Deep/a.md': 'a\n', 'Notes/b.md': 'b\n' },
      env: { HARROWMERE_FAULT: 'watch:1+:ENOSPC:/Deep' },
      ready: 'textarea.note-input',
    });
    const { session, workspace } = program;
    const banner = () => session.execute(`return document.querySelector('[role="alert"]')?.textContent ?? ''`);
    await waitFor('the word at start', async () => (await banner()).includes('Changes that other programs make in "Deep" are not seen'));
    assert.match(await banner(), /the system's limit on watched folders is reached; it is raised with the setting fs\.inotify\.max_user_watches/);
    assert.match(await banner(), /a save still stops rather than overwrite such a change/);

    mkdirSync(join(workspace, 'Later', 'Deep'), { recursive: true });
    await waitFor('the word on the new folder', async () => (await banner()).includes('"Deep" and 1 other folder are not seen'));
  });
});
