import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The page benchmarks run the page's own modules in Chromium from a bundle of their own, on the
// page that the component tests use too (scripts/fixture-page.mjs).
const here = fileURLToPath(new URL('.', import.meta.url));
export default defineConfig({
  root: `${here}/../../scripts/fixture-page`,
  resolve: { alias: [{ find: /^\/fixture-entry\.tsx$/, replacement: `${here}/entry.tsx` }] },
  base: './',
  plugins: [react()],
  logLevel: 'warn',
  build: {
    outDir: process.env.HARROWMERE_BENCH_PAGE_OUT ?? `${here}/../../build/bench-page`,
    emptyOutDir: true,
    minify: true,
    sourcemap: false,
  },
});
