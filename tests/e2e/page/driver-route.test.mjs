// The route itself: what the page asks of the window reaches the driver, the recorders and back.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { waitFor } from '../support/home.mjs';
import { launchPageWithDriver } from '../support/page-with-driver.mjs';

const internals = 'window.__HARROWMERE_INTERNALS__';

describe('the page with the driver behind it', () => {
  let app;

  before(async () => {
    app = await launchPageWithDriver({ workspace: { 'Inbox.md': '# Inbox\n' } });
  });

  after(() => app?.close());

  it('delivers watcher events to listeners, and replies and refusals to callers', async () => {
    const { page } = app;
    await page.evaluate(`(async () => {
      window.__events = [];
      await ${internals}.listen('workspace-file-change', (e) => window.__events.push(...e.payload.changes.map((c) => c.relativePath)));
    })()`);
    writeFileSync(join(app.workspace, 'Grüße.md'), 'hallo\n');
    await waitFor('the change event', () => page.evaluate(() => window.__events.includes('Grüße.md')));

    const read = await page.evaluate(`${internals}.invoke('read_workspace_file', { relativePath: 'Inbox.md' })`);
    assert.equal(read.content, '# Inbox\n');
    const refused = await page.evaluate(
      `${internals}.invoke('read_workspace_file', {}).catch((e) => ({ text: e.message, kind: e.kind, code: e.code }))`,
    );
    assert.match(refused.text, /^invalid args `relativePath`/);
    assert.deepEqual([refused.kind, refused.code], ['invalid-input', null]);
    // Without the launch key the channel refuses, as the window's does.
    const guessed = await page.evaluate(() =>
      window.webkit.messageHandlers.harrowmere.postMessage({ key: 'guess', cmd: 'list_workspace_files', args: '{}' }).catch((e) => e.message),
    );
    assert.equal(guessed, 'This page may not call Harrowmere.');
  });

  it('records downloads, the opener and queued dialog answers', async () => {
    const { page } = app;
    const saved = await page.evaluate(`${internals}.download('backup.json', 'application/json', '{}')`);
    assert.equal(saved, join(app.dirs.downloads, 'backup.json'));
    assert.equal(readFileSync(saved, 'utf8'), '{}');

    await page.evaluate(`${internals}.invoke('open_workspace_folder', {})`);
    await page.evaluate(`${internals}.invoke('shell:opener.open_url', { url: 'https://example.org/' })`);
    assert.deepEqual(app.opened(), [app.workspace, 'https://example.org/']);

    app.answers.push({ folder: app.dirs.documents }, 'Cancel');
    assert.equal(await page.evaluate(`${internals}.invoke('choose_workspace_folder', {})`), app.dirs.documents);
    assert.equal(await page.evaluate(() => window.confirm('Delete?')), false);
    assert.deepEqual(
      app.dialogs.map((d) => [d.kind, d.answer]),
      [
        ['folder', app.dirs.documents],
        ['question', 'Cancel'],
      ],
    );
  });
});
