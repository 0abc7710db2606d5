import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// Test files that need a page document: every component test, and these.
const domTests = [
  'src/**/*.test.tsx',
  'src/backup/download.test.ts',
  'src/native-api/shell.test.ts',
  'src/settings/backupHandlers.test.ts',
  'src/settings/workspaceHandlers.test.ts',
  'src/sidebar/tree.test.ts',
  'src/store/download.test.ts',
  'src/styles/preBoot.test.ts',
  'src/ui/confirmAction.test.ts',
  'src/ui/helpers.test.ts',
];

// The desktop program embeds exactly one page, one script bundle, one style sheet and three
// images, so the build must not split code or style and must not inline the logo.
export default defineConfig({
  plugins: [react()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: false,
    sourcemap: false,
    rollupOptions: {
      output: {
        codeSplitting: false,
      },
    },
  },
  test: {
    passWithNoTests: true,
    // The machines that run the suite are shared; a first render that waits for a busy CPU is no fault.
    testTimeout: 20_000,
    globals: true,
    setupFiles: ['src/test/setup.ts'],
    // A page document costs each test file about a second to set up, so only the files that
    // render or read the page's globals get one; the rest run in Node, where reaching for a page
    // global fails (src/test/no-dom.ts) instead of quietly taking a branch without one.
    projects: [
      { extends: true, test: { name: 'dom', environment: 'jsdom', include: domTests } },
      {
        extends: true,
        test: { name: 'node', environment: 'node', include: ['src/**/*.test.ts'], exclude: domTests, setupFiles: ['src/test/no-dom.ts'] },
      },
    ],
  },
});
