// Browser mode end to end: the built page served on localhost, driven in Debian's Chromium.
import { mkdir, readFile, readdir, writeFile } from 'node:fs/promises';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import postcss from 'postcss';
import { chromium } from 'playwright-core';
import { scaled, waitFor } from '../support/home.mjs';
import { blankPath, serveFolder } from './server.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '../../..');
const dist = join(root, 'dist');
const artifacts = join(root, 'test-artifacts');

const launchOptions = {
  executablePath: process.env.HARROWMERE_CHROMIUM ?? '/usr/bin/chromium',
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
};

const keys = {
  legacyTheme: 'vexo-quillrack-theme',
  snapshot: 'vexo-daily-workspace-v1',
  skin: 'harrowmere-skin-v1',
  panels: 'vexo-daily-ui-panels-v1',
};

async function listFiles(folder) {
  const entries = await readdir(folder, { withFileTypes: true, recursive: true });
  return entries
    .filter((entry) => entry.isFile())
    .map((entry) => relative(folder, join(entry.parentPath ?? entry.path, entry.name)))
    .sort();
}

async function builtStyleSheet() {
  const files = await listFiles(dist);
  const css = files.find((file) => /^assets\/index-[\w-]+\.css$/.test(file));
  return readFile(join(dist, css), 'utf8');
}

/** A fresh browser context whose local storage holds `stored` before the page first loads. */
async function openPage(browser, server, stored = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  context.setDefaultTimeout(scaled(30000));
  const page = await context.newPage();
  await page.goto(new URL(blankPath, server.url).href);
  await page.evaluate((values) => {
    for (const [key, value] of Object.entries(values)) localStorage.setItem(key, value);
  }, stored);
  return { context, page };
}

async function appearance(page) {
  return page.evaluate(() => ({
    dark: document.documentElement.classList.contains('dark'),
    skin: document.documentElement.getAttribute('data-skin'),
    body: getComputedStyle(document.body).backgroundColor,
  }));
}

/** The computed colour of a CSS colour expression in the page's current palette. */
async function paletteColour(page, expression) {
  return page.evaluate((value) => {
    const probe = document.createElement('div');
    probe.style.backgroundColor = value;
    document.body.append(probe);
    const colour = getComputedStyle(probe).backgroundColor;
    probe.remove();
    return colour;
  }, expression);
}

/** The Daily notes in the page's database, date -> text. */
async function storedDailyNotes(page) {
  return page.evaluate(async () => {
    const db = await new Promise((resolve, reject) => {
      const request = indexedDB.open('vexo-daily');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    try {
      const rows = await new Promise((resolve, reject) => {
        const request = db.transaction('dailyNotes').objectStore('dailyNotes').getAll();
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
      return Object.fromEntries(rows.map((row) => [row.date, row.content]));
    } finally {
      db.close();
    }
  });
}

async function waitForLayout(page) {
  await page.getByRole('main').waitFor();
}

const snapshot = {
  schemaVersion: 1,
  dailyNotes: { '2024-03-01': '## Focus\n\nShip the page shell.' },
  tasks: [],
  settings: { theme: 'light' },
  workspace: { name: 'Ada’s notes', storageMode: 'browser' },
  migration: { status: 'pending', copiedAt: '2024-03-01T09:30:00.000Z', sourceKeys: [] },
  updatedAt: '2024-03-01T09:30:00.000Z',
};

const tests = [
  [
    'the build ships one page, one bundle, one style sheet and three images',
    async ({ browser }) => {
      const files = await listFiles(dist);
      assert.equal(files.length, 6, files.join(', '));
      for (const pattern of [
        /^index\.html$/,
        /^favicon\.png$/,
        /^apple-touch-icon\.png$/,
        /^assets\/index-[\w-]+\.js$/,
        /^assets\/index-[\w-]+\.css$/,
        /^assets\/vexo-daily-icon-[\w-]+\.png$/,
      ]) {
        assert.ok(files.some((file) => pattern.test(file)), `${pattern} in ${files.join(', ')}`);
      }
      // The built shell, element by element: the theme script must stay ahead of the bundle and
      // the sheet, and both must name the files that were built.
      const html = await readFile(join(dist, 'index.html'), 'utf8');
      const page = await browser.newPage();
      const shell = await page.evaluate((text) => {
        const doc = new DOMParser().parseFromString(text, 'text/html');
        const describe = (element) => [
          element.tagName.toLowerCase(),
          Object.fromEntries([...element.attributes].map((attribute) => [attribute.name, attribute.value])),
          element.children.length === 0 && element.tagName !== 'SCRIPT' ? element.textContent : '',
        ];
        return {
          lang: doc.documentElement.lang,
          head: [...doc.head.children].map(describe),
          body: [...doc.body.children].map(describe),
          inline: doc.head.querySelector('script:not([src])')?.textContent.trim().slice(0, 12),
        };
      }, html);
      await page.close();
      const bundle = files.find((file) => file.endsWith('.js'));
      const sheet = files.find((file) => file.endsWith('.css'));
      assert.deepEqual(shell, {
        lang: 'en',
        head: [
          ['meta', { charset: 'UTF-8' }, ''],
          ['meta', { name: 'viewport', content: 'width=device-width, initial-scale=1.0' }, ''],
          ['meta', { name: 'theme-color', content: '#0f172a' }, ''],
          ['meta', { name: 'description', content: 'A simple daily workspace for notes, tasks, and focus.' }, ''],
          ['meta', { name: 'application-name', content: 'Harrowmere' }, ''],
          ['link', { rel: 'icon', type: 'image/png', sizes: '64x64', href: '/favicon.png' }, ''],
          ['link', { rel: 'apple-touch-icon', sizes: '256x256', href: '/apple-touch-icon.png' }, ''],
          ['title', {}, 'Harrowmere'],
          ['script', {}, ''],
          ['script', { type: 'module', crossorigin: '', src: `/${bundle}` }, ''],
          ['link', { rel: 'stylesheet', crossorigin: '', href: `/${sheet}` }, ''],
        ],
        body: [['div', { id: 'root' }, '']],
        inline: '(function ()',
      });
    },
  ],
  [
    'hover styles apply only to fine pointers, and dark mode follows the class',
    async () => {
      const sheet = postcss.parse(await builtStyleSheet());
      let hoverRules = 0;
      sheet.walkRules((rule) => {
        if (!rule.selector.includes(':hover')) return;
        hoverRules += 1;
        const media = rule.parent?.type === 'atrule' ? rule.parent.params.replace(/\s+/g, '') : null;
        assert.equal(media, '(hover:hover)and(pointer:fine)', `${rule.selector} is outside the fine-pointer query`);
      });
      assert.ok(hoverRules > 0, 'the sheet has hover rules');
      let darkRules = 0;
      sheet.walkRules((rule) => {
        if (rule.selector.includes('.dark')) darkRules += 1;
      });
      assert.ok(darkRules > 0 && sheet.toString().includes(':is(.dark *)'), 'dark variants use :is(.dark *)');
    },
  ],
  [
    'a first start shows the layout in the dark skin',
    async ({ browser, server }) => {
      const { context, page } = await openPage(browser, server);
      await page.goto(server.url);
      await waitForLayout(page);
      assert.deepEqual(await appearance(page), { dark: true, skin: 'midnight', body: 'rgb(2, 6, 23)' });
      assert.equal(await page.getByText('Choose a local Workspace').count(), 0);
      assert.equal(await page.getByRole('complementary', { name: 'Sidebar' }).count(), 1);
      await page.screenshot({ path: join(artifacts, 'browser-first-start.png') });
      await context.close();
    },
  ],
  [
    'the remembered skin is painted before the script bundle runs',
    async ({ browser, server }) => {
      const { context, page } = await openPage(browser, server, { [keys.skin]: 'noir-red', [keys.legacyTheme]: 'light' });
      let release;
      const held = new Promise((resolve) => (release = resolve));
      await page.route(/\/assets\/index-[\w-]+\.js$/, async (route) => {
        await held;
        await route.continue();
      });
      await page.goto(server.url, { waitUntil: 'commit' });
      await page.waitForFunction(() => document.body && getComputedStyle(document.body).backgroundColor !== 'rgba(0, 0, 0, 0)');
      assert.equal(await page.locator('#root').innerHTML(), '');
      assert.deepEqual(await appearance(page), { dark: true, skin: 'noir-red', body: 'rgb(10, 10, 10)' });
      release();
      await waitForLayout(page);
      assert.deepEqual(await appearance(page), { dark: true, skin: 'noir-red', body: 'rgb(10, 10, 10)' });
      await context.close();
    },
  ],
  [
    'skins recolour the neutral and accent families and the note grid',
    async ({ browser, server }) => {
      const cases = [
        ['noir-red', true, 'rgb(10, 10, 10)', 'rgb(230, 20, 15)', 'rgb(48, 48, 48)'],
        ['paper', false, 'rgb(245, 245, 240)', 'rgb(234, 122, 20)', 'rgb(226, 224, 214)'],
        ['daylight', false, 'rgb(248, 250, 252)', 'rgb(37, 99, 235)', 'rgb(226, 232, 240)'],
      ];
      for (const [skin, dark, body, accent, grid] of cases) {
        const { context, page } = await openPage(browser, server, { [keys.skin]: skin });
        await page.goto(server.url);
        await waitForLayout(page);
        assert.deepEqual(await appearance(page), { dark, skin, body }, skin);
        assert.equal(await paletteColour(page, 'rgb(var(--blue-600))'), accent, `${skin} accent`);
        assert.equal(await paletteColour(page, 'var(--note-grid)'), grid, `${skin} grid`);
        if (skin === 'noir-red') await page.screenshot({ path: join(artifacts, 'browser-skin-noir-red.png') });
        await context.close();
      }
    },
  ],
  [
    'data and panels are kept across a reload',
    async ({ browser, server }) => {
      const { context, page } = await openPage(browser, server, { [keys.snapshot]: JSON.stringify(snapshot) });
      // Every mode the document takes on, from before the first script runs.
      await page.addInitScript(() => {
        window.modesSeen = [];
        new MutationObserver(() => window.modesSeen.push(document.documentElement.classList.contains('dark'))).observe(
          document,
          { subtree: true, attributes: true, attributeFilter: ['class'] },
        );
      });
      await page.goto(server.url);
      await waitForLayout(page);
      // The earlier version's snapshot says light; the first start copies it into IndexedDB,
      // and the page is never dark on the way there.
      assert.deepEqual(await appearance(page), { dark: false, skin: 'daylight', body: 'rgb(248, 250, 252)' });
      assert.ok(!(await page.evaluate(() => window.modesSeen)).includes(true), 'no dark frame while loading');
      await page.keyboard.press('Control+Backslash');
      await page.getByRole('button', { name: 'Show sidebar' }).waitFor();
      assert.equal(await page.getByRole('complementary', { name: 'Sidebar' }).count(), 0);
      assert.deepEqual(JSON.parse(await page.evaluate((key) => localStorage.getItem(key), keys.panels)), {
        leftVisible: false,
        rightVisible: true,
      });

      // With the old snapshot gone, only IndexedDB can still say light.
      await page.evaluate((key) => localStorage.removeItem(key), keys.snapshot);
      await page.reload();
      await waitForLayout(page);
      assert.deepEqual(await appearance(page), { dark: false, skin: 'daylight', body: 'rgb(248, 250, 252)' });
      assert.equal(await page.getByRole('complementary', { name: 'Sidebar' }).count(), 0);
      await page.screenshot({ path: join(artifacts, 'browser-reloaded-light.png') });
      await page.getByRole('button', { name: 'Show sidebar' }).click();
      // The Workspace name, too, came back from IndexedDB.
      await page.getByRole('complementary', { name: 'Sidebar' }).getByText(snapshot.workspace.name).waitFor();
      await context.close();
    },
  ],
  [
    "today's Daily note and its drawing are kept across a reload",
    async ({ browser, server }) => {
      const { context, page } = await openPage(browser, server, { [keys.snapshot]: JSON.stringify(snapshot) });
      await page.goto(server.url);
      await waitForLayout(page);
      const editor = page.locator('textarea.note-input');
      await editor.click();
      await page.keyboard.press('Control+End');
      await page.keyboard.type(' Kept over a reload.');
      await page.getByRole('button', { name: 'Ink' }).click();
      await page.getByRole('button', { name: /Finger \/ mouse/ }).click();
      const box = await editor.boundingBox();
      await page.mouse.move(box.x + 100, box.y + 120);
      await page.mouse.down();
      for (let step = 1; step <= 8; step += 1) await page.mouse.move(box.x + 100 + step * 15, box.y + 120 + step * 6);
      await page.mouse.up();
      const strokes = page.locator('svg[data-ink="saved"] path');
      await strokes.first().waitFor();
      const drawn = await strokes.count();
      // Both autosaves have run: the text is in the page's database and the drawing in its storage.
      await waitFor('the text and the drawing stored', async () => {
        const inked = await page.evaluate((count) => {
          const inks = Object.keys(localStorage).filter((key) => key.startsWith('harrowmere-ink:'));
          return inks.some((key) => JSON.parse(localStorage.getItem(key)).strokes?.length === count);
        }, drawn);
        return inked && Object.values(await storedDailyNotes(page)).some((content) => content.includes('Kept over a reload.'));
      });

      await page.reload();
      await waitForLayout(page);
      await page.waitForFunction(() => document.querySelector('textarea.note-input')?.value.includes('Kept over a reload.'));
      await strokes.first().waitFor();
      assert.equal(await strokes.count(), drawn);
      await context.close();
    },
  ],
  [
    'a downloaded backup replaces the browser data and merges into it twice',
    async ({ browser, server }) => {
      const { context, page } = await openPage(browser, server, { [keys.snapshot]: JSON.stringify(snapshot) });
      await page.goto(server.url);
      await waitForLayout(page);
      await page.getByRole('button', { name: 'Settings' }).click();
      const dialog = page.getByRole('dialog', { name: 'Settings' });
      const shown = (text) => dialog.getByRole('status').filter({ hasText: text }).waitFor();

      const [download] = await Promise.all([
        page.waitForEvent('download'),
        dialog.getByRole('button', { name: /Download backup/ }).click(),
      ]);
      assert.match(download.suggestedFilename(), /^harrowmere-backup-\d{4}-\d{2}-\d{2}\.json$/);
      const path = join(artifacts, 'browser-backup.json');
      await download.saveAs(path);
      const backup = JSON.parse(await readFile(path, 'utf8'));
      assert.equal(backup.files, undefined);
      assert.deepEqual(backup.data.dailyNotes, snapshot.dailyNotes);
      await shown('Backup downloaded.');
      await dialog.getByText(/^Last backup: /).waitFor();
      await dialog.getByRole('button', { name: 'Request persistent browser storage' }).waitFor();
      await page.screenshot({ path: join(artifacts, 'settings-browser-light.png') });

      const questions = [];
      page.on('dialog', (question) => {
        questions.push(question.message());
        question.accept();
      });
      const restoreFrom = async (button) => {
        const chooser = page.waitForEvent('filechooser');
        await dialog.getByRole('button', { name: new RegExp(button) }).click();
        await (await chooser).setFiles(path);
      };
      await restoreFrom('Replace from backup');
      await shown('Backup restored.');
      assert.match(questions[0], /^Replace all current Harrowmere notes/);
      for (let round = 0; round < 2; round += 1) {
        // A message of its own in between, so each merge is seen to report.
        await dialog.getByRole('button', { name: 'Daylight' }).click();
        await shown('Daylight selected.');
        await restoreFrom('Merge backup');
        await shown('Backup merged. No conflicts were found.');
      }
      assert.equal(await dialog.getByText(/merge conflicts? found/).count(), 0);
      await context.close();
    },
  ],
  [
    'a replace and a merge by the backup versions first download the data they replace, which restores it',
    async ({ browser, server }) => {
      const mine = { ...snapshot, dailyNotes: { '2024-03-01': 'Mine, before the restore. Grüße' } };
      const { context, page } = await openPage(browser, server, {
        [keys.snapshot]: JSON.stringify(mine),
        // A drawing kept in this browser, which no backup carries.
        'harrowmere-ink:Daily/2024/03/2024-03-01.md': '{"version":1,"unit":28,"strokes":[]}',
      });
      await page.goto(server.url);
      await waitForLayout(page);
      await page.getByRole('button', { name: 'Settings' }).click();
      const dialog = page.getByRole('dialog', { name: 'Settings' });
      const shown = (text) => dialog.getByRole('status').filter({ hasText: text }).waitFor();
      const storedNotes = () => storedDailyNotes(page);
      const saved = async (download) => {
        const path = join(artifacts, `browser-${download.suggestedFilename()}`);
        await download.saveAs(path);
        return { path, backup: JSON.parse(await readFile(path, 'utf8')) };
      };

      const [made] = await Promise.all([page.waitForEvent('download'), dialog.getByRole('button', { name: /Download backup/ }).click()]);
      await shown('Backup downloaded. Drawings are not part of a backup; they stay in this browser.');
      const theirs = (await saved(made)).backup;
      theirs.data.dailyNotes = { '2024-03-01': 'Theirs.', '2024-03-02': 'Only theirs.' };
      const theirsPath = join(artifacts, 'browser-theirs-backup.json');
      await writeFile(theirsPath, JSON.stringify(theirs));

      const questions = [];
      page.on('dialog', (question) => {
        questions.push(question.message());
        question.accept();
      });
      const choose = async (button, path) => {
        const chooser = page.waitForEvent('filechooser');
        await dialog.getByRole('button', { name: new RegExp(button) }).click();
        await (await chooser).setFiles(path);
      };
      const name = (step) => new RegExp(`^harrowmere-backup-before-${step}-\\d{4}-\\d{2}-\\d{2}\\.json$`);

      let download = page.waitForEvent('download');
      await choose('Replace from backup', theirsPath);
      const before = await saved(await download);
      assert.match(before.path, /harrowmere-backup-before-restore-/);
      assert.match(questions[0], /^Replace all current Harrowmere notes, settings, and board tasks with this backup\? A backup of the current data is downloaded first as harrowmere-backup-before-restore-[\d-]+\.json\. Drawings stay in this browser as they are\.$/);
      await shown(/^Backup restored\. The data it replaced was downloaded first as harrowmere-backup-before-restore-[\d-]+\.json\.$/);
      assert.deepEqual(before.backup.data.dailyNotes, mine.dailyNotes);
      assert.deepEqual(await storedNotes(), theirs.data.dailyNotes);

      // What the restore replaced comes back from that download.
      download = page.waitForEvent('download');
      await choose('Replace from backup', before.path);
      assert.match((await download).suggestedFilename(), name('restore'));
      await waitFor('the earlier notes back', async () => JSON.stringify(await storedNotes()) === JSON.stringify(mine.dailyNotes));

      await choose('Merge backup', theirsPath);
      await dialog.getByText('1 merge conflict found').waitFor();
      await dialog.getByText(/"Use backup versions" first downloads a backup of the current data as harrowmere-backup-before-merge-/).waitFor();
      await page.screenshot({ path: join(artifacts, 'browser-merge-keeps.png') });
      download = page.waitForEvent('download');
      await dialog.getByRole('button', { name: 'Use backup versions' }).click();
      const merged = await saved(await download);
      assert.match(merged.path, /harrowmere-backup-before-merge-/);
      await shown(/^Backup merged with 1 conflict resolved\. The data it replaced was downloaded first as harrowmere-backup-before-merge-/);
      assert.deepEqual(merged.backup.data.dailyNotes, mine.dailyNotes);
      assert.deepEqual(await storedNotes(), theirs.data.dailyNotes);
      // The drawing was left where it was.
      assert.ok(await page.evaluate(() => localStorage.getItem('harrowmere-ink:Daily/2024/03/2024-03-01.md') !== null));
      await context.close();
    },
  ],
];

async function main() {
  const only = process.argv[2];
  await mkdir(artifacts, { recursive: true });
  const server = await serveFolder(dist);
  const browser = await chromium.launch(launchOptions);
  let passed = 0;
  let failed = 0;
  try {
    for (const [name, test] of tests) {
      if (only && !name.includes(only)) continue;
      try {
        await test({ browser, server });
        passed += 1;
        console.log(`  ok   ${name}`);
      } catch (error) {
        failed += 1;
        console.log(`  FAIL ${name}\n${String(error?.stack ?? error).replace(/^/gm, '       ')}`);
      }
    }
  } finally {
    await browser.close();
    await server.close();
  }
  console.log(`browser: ${passed} passed, ${failed} failed`);
  process.exitCode = failed > 0 ? 1 : 0;
}

await main();
