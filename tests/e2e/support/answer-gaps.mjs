// How long the page went without answering while another program floods the Workspace, as the
// flood test and the flood benchmark measure it in the real program:
//
//   await session.execute(answerProbe('textarea.note-input'));   // before the flood
//   const burst = startBurst(join(workspace, 'Flood'), 40000);   // a process of its own; burst.ended: Date.now() at its end
//   const record = await session.execute('return window.__answers');
//   largestGap(record.beats); largestGap(record.keys.map((key) => key.at));
//   record.keys: [{ key, at }]; record.inserted: the texts the editor's input events put in
//   record.listings: [{ at: Date.now(), count }] of each list of notes the page read
//
// The page keeps a heartbeat every 20 ms (a gap is time its thread was busy), each trusted key
// with the moment it came (a gap between keys typed 60 ms apart is time the window, shell
// included, did not pass input on), the text the editor took, and the moment each listing of the
// Workspace's notes reached it (seen as its reply is read).
import { spawn } from 'node:child_process';

export function answerProbe(editor) {
  return `
    const answers = { beats: [], keys: [], inserted: [], listings: [] };
    window.__answers = answers;
    setInterval(() => answers.beats.push(performance.now()), 20);
    window.addEventListener('keydown', (e) => {
      if (!e.isTrusted || e.key.length !== 1) return;
      answers.keys.push({ key: e.key, at: performance.now() });
    }, true);
    // What the editor took is what its input events put in: a key aimed at it can still lose its
    // text to a dialog that takes the keyboard as it opens.
    window.addEventListener('input', (e) => {
      if (e.isTrusted && e.target.matches(${JSON.stringify(editor)}) && e.inputType === 'insertText' && typeof e.data === 'string') answers.inserted.push(e.data);
    }, true);
    const isListing = (value) =>
      Array.isArray(value) && value.length > 0 && typeof value[0] === 'object' && value[0] !== null && 'modifiedAtMs' in value[0];
    // A listing small enough to cross whole is parsed whole; a larger one crosses in pieces,
    // each a list of its own parsed as it comes, which the bridge puts together with one concat
    // into an empty list. A piece counts as a listing until it turns out to be one of those.
    const parse = JSON.parse;
    const seen = new WeakMap();
    JSON.parse = function (text, reviver) {
      const value = parse.call(JSON, text, reviver);
      if (isListing(value)) {
        const listing = { at: Date.now(), count: value.length };
        seen.set(value, listing);
        answers.listings.push(listing);
      }
      return value;
    };
    const concat = Array.prototype.concat;
    Array.prototype.concat = function (...parts) {
      const value = concat.apply(this, parts);
      if (this.length === 0 && parts.length > 0 && parts.every((part) => seen.has(part))) {
        const pieces = new Set(parts.map((part) => seen.get(part)));
        answers.listings = answers.listings.filter((listing) => !pieces.has(listing));
        for (const part of parts) seen.delete(part);
        answers.listings.push({ at: Date.now(), count: value.length });
      }
      return value;
    };
    return true;`;
}

export function largestGap(times) {
  let largest = 0;
  for (let i = 1; i < times.length; i += 1) largest = Math.max(largest, times[i] - times[i - 1]);
  return Math.round(largest);
}

// Creates `count` small notes in `folder` (made first) as fast as a sync tool would.
const burstScript = `
  const { mkdirSync, writeFileSync } = require('node:fs');
  const [folder, count] = [process.argv[1], Number(process.argv[2])];
  mkdirSync(folder, { recursive: true });
  for (let i = 0; i < count; i += 1) writeFileSync(folder + '/n' + String(i).padStart(5, '0') + '.md', 'note ' + i + '\\n');
`;

export function startBurst(folder, count) {
  const child = spawn(process.execPath, ['-e', burstScript, folder, String(count)], { stdio: 'ignore' });
  const ended = new Promise((resolve, reject) =>
    child.on('exit', (code) => (code === 0 ? resolve(Date.now()) : reject(new Error(`the burst ended with ${code}`)))),
  );
  return { ended };
}
