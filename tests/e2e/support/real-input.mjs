// Real, trusted input for the real program under Xvfb: xdotool sends what a user's mouse and
// keyboard would, and WebKitWebDriver (which refuses clicks and keys on this engine but reads
// the page well) tells where things are and when each event has arrived.
//
//   const session = await wd.launch();                 // desktop/harness.mjs
//   const input = await RealInput.attach(session, dirs);
//   await input.click('#workspace-path');              // a CSS selector, { text } or { x, y } in the page
//   await input.key('ctrl+a');
//   await input.type('/tmp/Grüße 日本語');              // non-ASCII characters too
//   await input.click({ text: 'Use typed path' });    // the button or link with exactly that text
//   await input.rightClick('main');
//   await input.answerDialog('Return');                // a native dialog; the window gets the focus back
//   input.closeWindow();                               // a close request, as a window manager sends it
//   await input.settled();                             // the window has shown all the input asked of it
//
// Rules it keeps, each learnt the hard way on this display:
// - There is no window manager: the window is given the input focus with `windowfocus --sync`
//   at the start and again after every native dialog closes.
// - Keys can overtake a click, and a click keys still on their way: each pointer action waits
//   until the page has seen its trusted `mouseup`, and typing until it has seen every key come
//   up (page-side counts), before anything else is sent. A click whose press reached another
//   element than the one aimed at (the page changed in between) fails at once.
// - Nothing is looked for "a while": a check that something did not appear (an engine menu)
//   first waits for `settled()`, then looks once.
// - A key whose release comes late on a busy machine would repeat: the display's key repeat
//   is off.
// - xdotool drops a character no key produces: every non-ASCII character is first bound to a
//   spare keycode with xmodmap (bindings stay for the display's life; one program per display),
//   and typing waits until the program has taken the new mapping.
// - Page coordinates (getBoundingClientRect) become window coordinates by the view's offset in
//   the window, measured once with a real pointer move.
// - An `xdotool type` stopped while a key is down leaves it down on the display, where a later
//   press of it counts as a repeat and is dropped: `stopTyping` lets go of its keys.
import { spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { setTimeout as sleep } from 'node:timers/promises';

import { waitFor as waitForAtMost } from './home.mjs';

// A loaded machine can take seconds to pass an event from the display to the page.
const waitFor = (what, check, timeoutMs = 20000) => waitForAtMost(what, check, timeoutMs);

// Counts of trusted pointer events, and where the last one was, kept by the page.
const probe = `
  if (!window.__realInput) {
    const seen = { count: {}, last: null };
    for (const type of ['mousemove', 'mousedown', 'mouseup', 'click', 'contextmenu', 'pointerup']) {
      window.addEventListener(type, (e) => {
        if (!e.isTrusted) return;
        seen.count[type] = (seen.count[type] ?? 0) + 1;
        seen.last = { type, x: e.clientX, y: e.clientY };
        // Kept apart from what is read back: an element cannot be handed over as data.
        if (type === 'mousedown') window.__realInputPressed = e.target;
      }, true);
    }
    // Keys apart from the modifiers, counted as they come up: one a typed character.
    const modifiers = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock']);
    window.addEventListener('keyup', (e) => {
      if (e.isTrusted && !modifiers.has(e.key)) seen.count.keyup = (seen.count.keyup ?? 0) + 1;
    }, true);
    window.__realInput = seen;
  }
  return window.__realInput;`;

// The keysym a character is bound as: Latin-1 ones are their own code, others Unicode keysyms.
const keysymOf = (c) => {
  const code = c.codePointAt(0);
  return code < 0x100 ? code : 0x1000000 + code;
};

/** The keysyms an `xmodmap -pk` listing holds, and its keycodes that hold none. */
function keymap(listing) {
  const held = new Set();
  const spare = [];
  for (const line of listing.split('\n')) {
    const row = /^\s*(\d+)\s(.*)$/.exec(line);
    if (!row) continue;
    const syms = [...row[2].matchAll(/0x([0-9a-f]+)/gi)].map((m) => parseInt(m[1], 16)).filter((sym) => sym !== 0);
    if (syms.length > 0) syms.forEach((sym) => held.add(sym));
    else if (Number(row[1]) >= 8 && Number(row[1]) <= 255) spare.push(Number(row[1]));
  }
  return { held, spare };
}

export class RealInput {
  /** Finds the program's main window (by its title), focuses it and measures the view's offset. */
  static async attach(session, dirs, { title = 'Harrowmere' } = {}) {
    const env = dirs.env ?? dirs;
    const search = () =>
      spawnSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { env, encoding: 'utf8' }).stdout.split('\n').filter(Boolean);
    const [window] = await waitFor(`the window "${title}"`, () => search().length > 0 && search(), 30000);
    // A key held down past the repeat delay types again: on a busy machine the release sent
    // right after a press can come that late.
    const repeat = spawnSync('xset', ['r', 'off'], { env, encoding: 'utf8' });
    if (repeat.status !== 0) throw new Error(`xset r off failed: ${repeat.stderr} (x11-xserver-utils)`);
    const input = new RealInput(session, env, window);
    await input.focus();
    await input.#measureOffset();
    return input;
  }

  constructor(session, env, window) {
    this.session = session;
    this.env = env;
    this.window = window;
    this.offset = { x: 0, y: 0 };
    // Where this helper last put the pointer, in window coordinates.
    this.pointer = null;
  }

  xdotool(...args) {
    const run = spawnSync('xdotool', args, { env: this.env, encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`xdotool ${args.join(' ')} failed: ${run.stderr}`);
    return run.stdout;
  }

  /** Every visible window on the display: the main window and any native dialog. */
  visibleWindows() {
    const run = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '.'], { env: this.env, encoding: 'utf8' });
    return run.stdout.split('\n').filter(Boolean);
  }

  async focus(window = this.window) {
    this.xdotool('windowfocus', '--sync', window);
    if (window === this.window) await waitFor('the page to have the focus', () => this.session.execute('return document.hasFocus()'));
  }

  seen() {
    return this.session.execute(probe);
  }

  /**
   * Asks the window to close as a window manager does (there is none under Xvfb): a
   * WM_DELETE_WINDOW message to the window, which the toolkit turns into a close request.
   * The round trip before hanging up is what makes it arrive: the display server drops, now and
   * then, a request it is still to act on when the connection that wrote it closes.
   */
  closeWindow() {
    const script = `
import sys
from Xlib import X, display, protocol
d = display.Display()
w = d.create_resource_object('window', int(sys.argv[1]))
protocols = d.intern_atom('WM_PROTOCOLS')
delete = d.intern_atom('WM_DELETE_WINDOW')
w.send_event(protocol.event.ClientMessage(window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0])), event_mask=X.NoEventMask)
d.sync()
d.close()
`;
    const run = spawnSync('/usr/bin/python3', ['-c', script, String(this.window)], { env: this.env, encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`asking the window to close failed: ${run.stderr}`);
  }

  async #measureOffset() {
    const at = { x: 40, y: 40 };
    await this.seen();
    this.xdotool('mousemove', '--window', this.window, '--sync', String(at.x), String(at.y));
    this.pointer = { x: String(at.x), y: String(at.y) };
    const last = await waitFor('the pointer to reach the page', async () => (await this.seen()).last);
    this.offset = { x: at.x - last.x, y: at.y - last.y };
  }

  /**
   * The centre, in page coordinates, of the first element matching `target`: a CSS selector,
   * or { text } for the button or link whose text is exactly that.
   */
  async centre(target) {
    // The page may still be moving when the element is found (rows a save adds above it, a list
    // scrolled to its active row): its centre is taken once it stands where it stood two frames
    // before, so that the pointer is not sent where the element was.
    const found = await this.session.run(
      `const [selector, text] = args;
       const find = () => text === null
         ? document.querySelector(selector)
         : [...document.querySelectorAll('button, a, [role="button"], [role="menuitem"], [role="tab"]')]
             .find((e) => e.textContent.trim() === text);
       // A page that draws no frame for a while (starting, or held by a busy machine) still gets
       // its looks: a frame or half a second, whichever comes first.
       const frame = () => new Promise((done) => { requestAnimationFrame(() => done()); setTimeout(done, 500); });
       let el = find();
       if (!el) return null;
       el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
       let r = el.getBoundingClientRect();
       // An element that never stands still (a list that keeps changing under a stream of outside
       // writes) is taken where it is after a few looks, well inside the script's own deadline.
       const began = performance.now();
       for (let turn = 0; turn < 8 && performance.now() - began < 4000; turn++) {
         await frame();
         await frame();
         el = el.isConnected ? el : find();
         if (!el) return null;
         el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
         const now = el.getBoundingClientRect();
         const still = now.left === r.left && now.top === r.top && now.width === r.width && now.height === r.height;
         r = now;
         if (still) break;
       }
       window.__realInputAim = el;
       return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
      typeof target === 'string' ? target : null,
      typeof target === 'string' ? null : target.text,
    );
    if (!found.ok) throw new Error(`could not find ${JSON.stringify(target)}: ${found.error}`);
    if (!found.value) throw new Error(`nothing matches ${JSON.stringify(target)}`);
    return found.value;
  }

  async #point(target) {
    const { x, y } = typeof target === 'string' || 'text' in target ? await this.centre(target) : target;
    return [String(Math.round(x + this.offset.x)), String(Math.round(y + this.offset.y))];
  }

  /** Moves the pointer onto `target` and waits until the page has seen it arrive there. */
  async moveTo(target) {
    const [x, y] = await this.#point(target);
    // A page loaded since the last look has no counts yet: they are set up before the move.
    await this.seen();
    // A move onto where the pointer already is sends nothing, and a page loaded since then has
    // not seen the pointer at all: its next press may wait long for a hover update. Such a
    // move goes aside first, so the page always gets one of its own.
    if (this.pointer?.x === x && this.pointer?.y === y) {
      this.xdotool('mousemove', '--window', this.window, '--sync', String(Number(x) + 1), y);
    }
    this.xdotool('mousemove', '--window', this.window, '--sync', x, y);
    this.pointer = { x, y };
    const at = { x: Number(x) - this.offset.x, y: Number(y) - this.offset.y };
    let last = null;
    await waitFor('the pointer to reach the page', async () => {
      ({ last } = await this.seen());
      return last?.type === 'mousemove' && Math.abs(last.x - at.x) < 1 && Math.abs(last.y - at.y) < 1;
    }).catch((error) => {
      throw new Error(`${error.message}: ${JSON.stringify(at)} aimed at, ${JSON.stringify(last)} seen last`);
    });
  }

  /**
   * Resolves once the program has handled the input the page has seen and whatever that asked
   * of the window (an engine menu to show): the page asks for that while it handles
   * the event, so an answer from the page that follows passes the window after them, and two
   * frames later the window has been back to its loop and has shown what it drew. What is on
   * the display then is what that input left there.
   */
  async settled() {
    await this.session.execute('return null');
    await this.session.run('await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))');
  }

  /**
   * Clicks (button 1 by default) and waits until the page has seen the button come up; for
   * the right button, until it has seen the context menu asked for (a menu the engine then
   * shows takes the button's release).
   */
  async click(target, { button = 1, count = 1 } = {}) {
    await this.moveTo(target);
    const arrived = (seen) => (seen.count.mouseup ?? 0) + (button === 3 ? (seen.count.contextmenu ?? 0) : 0);
    const before = arrived(await this.seen());
    this.xdotool('click', '--repeat', String(count), String(button));
    await waitFor('the click to reach the page', async () => arrived(await this.seen()) >= before + count);
    // A page that changed between aiming and pressing took the press somewhere else; a test
    // that goes on from there fails later at a wait that names something else entirely.
    if (typeof target === 'string' || 'text' in target) {
      const landed = await this.session.execute(
        `const aim = window.__realInputAim, pressed = window.__realInputPressed;
         return aim?.contains(pressed) === true || pressed?.contains(aim) === true ? null : (pressed?.outerHTML ?? 'nothing').slice(0, 120);`,
      );
      if (landed !== null) throw new Error(`the click meant for ${JSON.stringify(target)} landed on ${landed}: the page moved under the pointer`);
    }
  }

  rightClick(target) {
    return this.click(target, { button: 3 });
  }

  /** Presses the left button at `from`, moves in steps to `to` and lets go there. */
  async drag(from, to, { steps = 8 } = {}) {
    const [x0, y0] = (await this.#point(from)).map(Number);
    const [x1, y1] = (await this.#point(to)).map(Number);
    // A page that handles the drag with pointer events may keep the engine from sending the
    // mouse events that follow them, so the button coming up is counted by either.
    const released = (seen) => (seen.count.mouseup ?? 0) + (seen.count.pointerup ?? 0);
    const before = released(await this.seen());
    this.xdotool('mousemove', '--window', this.window, '--sync', String(x0), String(y0), 'mousedown', '1');
    for (let i = 1; i <= steps; i++) {
      const x = Math.round(x0 + ((x1 - x0) * i) / steps);
      const y = Math.round(y0 + ((y1 - y0) * i) / steps);
      this.xdotool('mousemove', '--window', this.window, '--sync', String(x), String(y));
      // The pace of a hand's drag, not a wait for an event.
      await sleep(20);
    }
    this.xdotool('mouseup', '1');
    this.pointer = { x: String(x1), y: String(y1) };
    await waitFor('the drop to reach the page', async () => released(await this.seen()) > before);
  }

  /** Key combinations in xdotool's names, e.g. 'ctrl+z', 'Return', 'shift+Tab'. */
  key(...keys) {
    this.xdotool('key', '--clearmodifiers', ...keys);
  }

  /**
   * Types `text` into whatever in the page has the focus, one real key press a character, and
   * waits until the page has seen every key come up: a click sent next must not overtake them.
   */
  async type(text, { delay = 15 } = {}) {
    await this.#bind(text);
    const before = (await this.seen()).count.keyup ?? 0;
    this.xdotool('type', '--delay', String(delay), '--', text);
    await waitFor('the keys to reach the page', async () => ((await this.seen()).count.keyup ?? 0) >= before + [...text].length);
  }

  // Gives every non-ASCII character of `text` a keycode of its own. Bindings stay for the
  // display's life, through every program and test file it runs, so its own keymap tells which
  // characters have a key already (a file's own memory would spend the few spare keycodes again).
  async #bind(text) {
    const wanted = [...new Set(text)].filter((c) => c.codePointAt(0) > 0x7e);
    if (wanted.length === 0) return;
    const map = spawnSync('xmodmap', ['-pk'], { env: this.env, encoding: 'utf8' });
    if (map.status !== 0) throw new Error(`xmodmap -pk failed: ${map.stderr} (x11-xserver-utils)`);
    const { held, spare } = keymap(map.stdout);
    const missing = wanted.filter((c) => !held.has(keysymOf(c)));
    if (missing.length === 0) return;
    if (spare.length < missing.length) throw new Error(`no spare keycodes left for ${missing.join('')}`);
    const expressions = missing.flatMap((c, i) => {
      const keysym = `U${c.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}`;
      return ['-e', `keycode ${spare[i]} = ${keysym} ${keysym}`];
    });
    const set = spawnSync('xmodmap', expressions, { env: this.env, encoding: 'utf8' });
    if (set.status !== 0) throw new Error(`xmodmap ${expressions.join(' ')} failed: ${set.stderr}`);
    await this.#settleMapping();
  }

  // The program learns of a new mapping from an event on its connection; until it has handled
  // that, the new keys type nothing. A pointer move sent after the mapping reaches it after
  // that event, so once the page has seen the move the mapping is in use.
  async #settleMapping() {
    const at = (await this.seen()).last ?? { x: 5, y: 5 };
    await this.moveTo({ x: at.x + 1, y: at.y });
    await this.moveTo(at);
  }

  /**
   * Answers the native dialog that is open or about to open with `keys`, then gives the main
   * window the focus back. The keys are sent again while the dialog stays open: a dialog that
   * has just been mapped may not take them yet.
   */
  async answerDialog(...keys) {
    const dialog = await waitFor('a native dialog', () => this.visibleWindows().find((w) => w !== this.window));
    for (let attempt = 1; ; attempt++) {
      this.xdotool('windowfocus', '--sync', dialog);
      this.xdotool('key', '--clearmodifiers', ...keys);
      try {
        await waitFor('the dialog to close', () => !this.visibleWindows().includes(dialog), 2500);
        break;
      } catch (error) {
        if (attempt >= 4) throw error;
      }
    }
    await this.focus();
  }
}

/**
 * Ends an `xdotool type` of `typed` running beside a test (a child process) and lets go of
 * every key it types: stopped between a press and its release, it would leave one down for
 * whatever the display runs next. Letters, digits and spaces only.
 */
export async function stopTyping(typing, env, typed) {
  if (typing.exitCode === null && typing.signalCode === null) {
    const ended = once(typing, 'exit');
    typing.kill();
    await ended;
  }
  const keys = [...new Set(typed)].map((key) => {
    if (key === ' ') return 'space';
    if (!/^[a-z0-9]$/i.test(key)) throw new Error(`stopTyping: no key name for ${JSON.stringify(key)}`);
    return key;
  });
  const release = spawnSync('xdotool', ['keyup', ...keys], { env, encoding: 'utf8' });
  if (release.status !== 0) throw new Error(`xdotool keyup failed: ${release.stderr}`);
}
