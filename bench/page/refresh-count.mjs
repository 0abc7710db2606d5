// How many times the page lists the Workspace while a thousand notes are copied in from outside
// within one second, in a Workspace of ten thousand: the page in Chromium with the real driver
// behind it, so the watcher's events are the native side's own. Prints
// "list_refresh_1000_outside: N (refreshes; ours X ms until all were listed, baseline 1000 ms of copying)".
//
// Usage: node bench/page/refresh-count.mjs [--smoke]   (needs dist/ and build/bin/harrowmere-invoke)
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { waitFor } from '../../tests/e2e/support/home.mjs';
import { launchPageWithDriver } from '../../tests/e2e/support/page-with-driver.mjs';

const smoke = process.argv.includes('--smoke');
const [existing, copied] = smoke ? [500, 100] : [10000, 1000];
const copyMs = 1000;

const workspace = {};
for (let index = 0; index < existing; index += 1) workspace[`Area ${index % 200}/Note ${index}.md`] = `# Note ${index}\n`;

const app = await launchPageWithDriver({ workspace });
try {
  const { page } = app;
  await page.getByRole('tree', { name: 'Workspace files' }).waitFor({ timeout: 60000 });
  const search = page.getByRole('searchbox', { name: 'Search Workspace' });
  await search.fill('incoming/');

  const listings = () => app.commands.filter((cmd) => cmd === 'list_workspace_files').length;
  const before = listings();
  const folder = join(app.workspace, 'Incoming');
  mkdirSync(folder);
  const start = Date.now();
  const batches = 10;
  for (let batch = 0; batch < batches; batch += 1) {
    for (let index = (batch * copied) / batches; index < ((batch + 1) * copied) / batches; index += 1) {
      writeFileSync(join(folder, `Copied ${index}.md`), `# Copied ${index}\n`);
    }
    await sleep(Math.max(0, start + ((batch + 1) * copyMs) / batches - Date.now()));
  }

  // The first result's set size is the number of listed paths that match.
  const listed = () =>
    page
      .getByRole('listitem')
      .first()
      .getAttribute('aria-setsize', { timeout: 1000 })
      .then(Number)
      .catch(() => 0);
  await waitFor(`all ${copied} copied notes in the lists`, async () => (await listed()) === copied, 60000);
  const allListed = Date.now() - start;
  // Late watcher reports may still ask for one more listing.
  await sleep(3000);
  const refreshes = listings() - before;
  console.log(
    `list_refresh_1000_outside: ${refreshes} (refreshes; ours ${allListed.toFixed(2)} ms until all were listed, baseline ${copyMs.toFixed(2)} ms of copying)`,
  );
  // Reported, not judged here: the figure above is what this benchmark measures.
  if (app.errors.length > 0) console.error(`page errors during the copy:\n${app.errors.join('\n')}`);
} finally {
  await app.close({ flush: false });
}
