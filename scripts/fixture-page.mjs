// Builds a small page around some of the page's own components (a benchmark's or a test's own
// module, loaded by the one index.html in fixture-page/) and serves it on the loopback
// interface for Debian's Chromium.
// The fixture gets the real style sheet and a production React, so what it measures or checks
// is what the program ships.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { build } from 'vite';
import { serveFolder } from '../tests/e2e/browser/server.mjs';

export const repoRoot = join(dirname(fileURLToPath(import.meta.url)), '..');

export const chromiumLaunchOptions = {
  executablePath: process.env.HARROWMERE_CHROMIUM ?? '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'],
};

/** The folder of the shared index.html; it loads `/fixture-entry.tsx`, which `fixtureEntry` names. */
export const fixturePageRoot = join(repoRoot, 'scripts', 'fixture-page');

/** Vite's alias that makes the shared index.html load `entry`. */
export function fixtureEntry(entry) {
  return [{ find: /^\/fixture-entry\.tsx$/, replacement: entry }];
}

/** Builds the page of module `entry` and serves it; `close` stops the server and removes the build. */
export async function serveFixturePage(entry) {
  const outDir = await mkdtemp(join(tmpdir(), 'harrowmere-fixture-'));
  const cwd = process.cwd();
  // Tailwind finds the page's classes through globs relative to the working folder.
  process.chdir(repoRoot);
  try {
    await build({
      configFile: false,
      root: fixturePageRoot,
      resolve: { alias: fixtureEntry(entry) },
      base: '/',
      logLevel: 'error',
      mode: 'production',
      plugins: [react()],
      css: { postcss: repoRoot },
      build: { outDir, emptyOutDir: true, sourcemap: false, reportCompressedSize: false },
    });
  } finally {
    process.chdir(cwd);
  }
  const server = await serveFolder(outDir);
  return {
    url: server.url,
    close: async () => {
      await server.close();
      await rm(outDir, { recursive: true, force: true });
    },
  };
}
