// External links open in the user's own programs; the page itself never navigates away.
// Only a plain primary click on a link meant for a new window (target "_blank", or Ctrl or
// Shift held) to a web, mail or telephone address is taken; every other click is the page's.
(() => {
  'use strict';
  const shell = window.__HARROWMERE_INTERNALS__;
  if (!shell) return;
  const protocols = new Set(['http:', 'https:', 'mailto:', 'tel:']);

  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event
      .composedPath()
      .find((node) => node instanceof HTMLAnchorElement && node.hasAttribute('href'));
    if (!anchor) return;
    if (!(anchor.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    let url;
    try {
      url = new URL(anchor.href);
    } catch {
      return;
    }
    if (!protocols.has(url.protocol)) return;
    event.preventDefault();
    shell.invoke('shell:opener.open_url', { url: url.href }).catch((error) => console.error(error));
  });
})();
