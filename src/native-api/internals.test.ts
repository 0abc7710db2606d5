// @vitest-environment node
// The shell's bridge script as the page runs it: a reply too large to be a script value comes
// as an address to read once, compressed or as it is, and is read back whole; a reply that
// cannot be read rejects as a refusal of unreadable data, never as a wrong value.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const script = readFileSync(resolve(__dirname, '../../native/src/shell/page/internals.js'), 'utf8');

interface Internals {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
}

/** The script run against a web view whose every call answers `reply` and whose scheme serves `served`. */
function bridgeAnswering(reply: Record<string, unknown>, served: Map<string, () => Response>): Internals {
  const window: Record<string, unknown> = { webkit: { messageHandlers: { harrowmere: { postMessage: async () => reply } } } };
  // A reply's address serves once: the engine then fails the load, as for an unknown address.
  const fetch = async (url: string) => {
    const response = served.get(url);
    served.delete(url);
    if (!response) throw new TypeError('Load failed');
    return response();
  };
  // The script is plain text injected into the page; here it runs with these stand-ins as its globals.
  new Function('window', 'fetch', script)(window, fetch);
  return window.__HARROWMERE_INTERNALS__ as Internals;
}

async function gzip(text: string): Promise<ArrayBuffer> {
  const stream = new Blob([text]).stream().pipeThrough(new CompressionStream('gzip'));
  return new Response(stream).arrayBuffer();
}

const served = (type: string, bytes: ArrayBuffer | string) => () => new Response(bytes, { headers: { 'Content-Type': type } });

// Many engine-sized pieces, with characters of several bytes across the pieces' edges.
const listing = Array.from({ length: 30000 }, (_, i) => ({ relativePath: `Folder ${i % 300}/Nöte 日本 ${i}.md`, size: i, modifiedAtMs: null }));
const listingText = JSON.stringify(listing);
const address = 'harrowmere://app/.reply/token';

describe('a large reply read from its address', () => {
  it.each([
    ['compressed', 'application/gzip', async () => gzip(listingText)],
    ['as it is', 'application/json', async () => listingText],
  ])('is read back whole when served %s', async (_, type, bytes) => {
    const body = await bytes();
    const internals = bridgeAnswering({ ok: true, bodyUrl: address }, new Map([[address, served(type, body)]]));
    expect(await internals.invoke('list_workspace_files')).toEqual(listing);
  });

  it('comes back inline when it is small', async () => {
    const internals = bridgeAnswering({ ok: true, body: '{"a":"ö"}' }, new Map());
    expect(await internals.invoke('read_workspace_file')).toEqual({ a: 'ö' });
  });

  it.each([
    ['already read', null],
    ['cut short', async () => served('application/gzip', (await gzip(listingText)).slice(0, 5000))],
    ['not compressed though it says so', async () => served('application/gzip', listingText)],
    ['not JSON', async () => served('application/json', '[1,')],
  ])('is refused as unreadable when %s', async (_, serve) => {
    const scheme = new Map(serve ? [[address, await serve()]] : []);
    const internals = bridgeAnswering({ ok: true, bodyUrl: address }, scheme);
    await expect(internals.invoke('list_workspace_files')).rejects.toMatchObject({ name: 'Refusal', kind: 'invalid-data' });
  });
});
