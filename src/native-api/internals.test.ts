// @vitest-environment node
// The shell's bridge script as the page runs it: a reply too large to be one script value is
// answered with an id and its text follows in pieces, in any order and beside other replies'
// pieces; it is read back whole, and a reply that cannot be read rejects as a refusal of
// unreadable data, never as a wrong value.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const script = readFileSync(resolve(__dirname, '../../native/src/shell/page/internals.js'), 'utf8');

interface Internals {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
}
interface Hooks {
  replyPiece(id: string, index: number, piece: string): void;
}

/** The script run against a web view whose calls are answered by `answer`, with the hooks the shell calls. */
function bridge(answer: (cmd: string) => Promise<Record<string, unknown>>): { internals: Internals; hooks: Hooks } {
  const window: Record<string, unknown> = {
    webkit: { messageHandlers: { harrowmere: { postMessage: (message: { cmd: string }) => answer(message.cmd) } } },
  };
  // The script is plain text injected into the page; here it runs with this stand-in as its global.
  new Function('window', script)(window);
  return { internals: window.__HARROWMERE_INTERNALS__ as Internals, hooks: window.__HARROWMERE_SHELL_HOOKS__ as Hooks };
}

/** `text` in `count` pieces, as the shell cuts it (each a whole number of characters here). */
function piecesOf(text: string, count: number): string[] {
  const size = Math.ceil(text.length / count);
  return Array.from({ length: count }, (_, i) => text.slice(i * size, (i + 1) * size));
}

const listing = Array.from({ length: 3000 }, (_, i) => ({ relativePath: `Folder ${i % 300}/Nöte 日本 ${i}.md`, size: i, modifiedAtMs: null }));
const listingText = JSON.stringify(listing);
const settled = () => new Promise((done) => setTimeout(done));

describe('a large reply', () => {
  it.each([
    ['after the answer, in order', [0, 1, 2, 3], false],
    ['after the answer, out of order', [3, 0, 2, 1], false],
    ['before the answer', [0, 1, 2, 3], true],
    ['some before and some after the answer', [2, 0, 3, 1], 'half'],
  ] as const)('is read back whole when its pieces come %s', async (_, order, early) => {
    const pieces = piecesOf(listingText, 4);
    let sendAnswer: () => void = () => {};
    const { internals, hooks } = bridge(
      () => new Promise((answer) => (sendAnswer = () => answer({ ok: true, bodyId: 'r1', bodyPieces: 4 }))),
    );
    const reply = internals.invoke('list_workspace_files');
    const before = early === true ? order.length : early === 'half' ? 2 : 0;
    for (const index of order.slice(0, before)) hooks.replyPiece('r1', index, pieces[index]);
    sendAnswer();
    await settled();
    for (const index of order.slice(before)) hooks.replyPiece('r1', index, pieces[index]);
    expect(await reply).toEqual(listing);
  });

  it('waits for its last piece, and keeps apart from another reply read at the same time', async () => {
    const answers = new Map([
      ['list_workspace_files', { ok: true, bodyId: 'a', bodyPieces: 2 }],
      ['read_note_ink', { ok: true, bodyId: 'b', bodyPieces: 2 }],
    ]);
    const { internals, hooks } = bridge(async (cmd) => answers.get(cmd)!);
    let done = false;
    const first = internals.invoke('list_workspace_files').then((value) => ((done = true), value));
    const second = internals.invoke('read_note_ink');
    await settled();
    hooks.replyPiece('a', 0, '["ö",');
    hooks.replyPiece('b', 0, '{"x":');
    // A piece sent twice is not a second piece.
    hooks.replyPiece('a', 0, '["ö",');
    await settled();
    expect(done).toBe(false);
    hooks.replyPiece('b', 1, '1}');
    hooks.replyPiece('a', 1, '"日"]');
    expect(await first).toEqual(['ö', '日']);
    expect(await second).toEqual({ x: 1 });
  });

  it.each([
    ['after the answer, out of order', [2, 0, 1], 0],
    ['partly before the answer', [1, 2, 0], 2],
  ] as const)('that is a list comes as lists of its items and is read back whole when they come %s', async (_, order, before) => {
    // Cut between items, as the shell cuts a listing: each piece is a list of its own.
    const pieces = [listing.slice(0, 1000), listing.slice(1000, 1001), listing.slice(1001)].map((part) => JSON.stringify(part));
    let sendAnswer: () => void = () => {};
    const { internals, hooks } = bridge(
      () => new Promise((answer) => (sendAnswer = () => answer({ ok: true, bodyId: 'l', bodyPieces: 3, bodyElements: true }))),
    );
    const reply = internals.invoke('list_workspace_files');
    for (const index of order.slice(0, before)) hooks.replyPiece('l', index, pieces[index]);
    sendAnswer();
    await settled();
    for (const index of order.slice(before)) hooks.replyPiece('l', index, pieces[index]);
    expect(await reply).toEqual(listing);
  });

  it('comes back inline when it is small', async () => {
    const { internals } = bridge(async () => ({ ok: true, body: '{"a":"ö"}' }));
    expect(await internals.invoke('read_workspace_file')).toEqual({ a: 'ö' });
  });

  it.each([
    ['not JSON', { ok: true, bodyId: 'r', bodyPieces: 1 }, ['[1,']],
    ['without a count of pieces', { ok: true, bodyId: 'r' }, []],
    ['a list without a count of pieces', { ok: true, bodyId: 'r', bodyElements: true }, []],
    ['a list with a piece that is not JSON', { ok: true, bodyId: 'r', bodyPieces: 2, bodyElements: true }, ['[1,2]', '[3,']],
    ['a list with a piece that is not a list', { ok: true, bodyId: 'r', bodyPieces: 2, bodyElements: true }, ['[1,2]', '{"a":3}']],
  ])('is refused as unreadable when %s', async (_, answer, pieces) => {
    const { internals, hooks } = bridge(async () => answer);
    const refused = expect(internals.invoke('list_workspace_files')).rejects.toMatchObject({ name: 'Refusal', kind: 'invalid-data' });
    await settled();
    pieces.forEach((piece, index) => hooks.replyPiece('r', index, piece));
    await refused;
  });
});
