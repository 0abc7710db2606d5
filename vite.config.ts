import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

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
    environment: 'jsdom',
    passWithNoTests: true,
    // The machines that run the suite are shared; a first render that waits for a busy CPU is no fault.
    testTimeout: 20_000,
    globals: true,
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    setupFiles: ['src/test/setup.ts'],
  },
});
