// Tests in Node's environment: the page's globals are not there, and code that checks for them
// (`typeof window`) would quietly take another branch than the page does. Reading one fails.
for (const name of ['window', 'document', 'localStorage', 'sessionStorage', 'navigator', 'location', 'matchMedia', 'getComputedStyle']) {
  if (name in globalThis) continue; // a file that asked for a document of its own
  Object.defineProperty(globalThis, name, {
    configurable: true,
    get() {
      throw new Error(`${name} is a page global; this test file belongs among the page-document tests in vite.config.ts`);
    },
  });
}
