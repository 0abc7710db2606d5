// A small WebDriver client on Node's own fetch: just what the desktop suite needs to drive
// the real program through WebKitWebDriver.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { setTimeout as sleep } from 'node:timers/promises';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {
  constructor(status, value) {
    super(`${value?.error ?? status}: ${value?.message ?? ''}`);
    this.status = status;
    this.value = value;
  }
}

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Starts WebKitWebDriver on a free port with the given environment; resolves once it answers.
export async function startDriver({ env, log = () => {} } = {}) {
  const port = await freePort();
  const child = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const output = [];
  child.stdout.on('data', (d) => output.push(String(d)));
  child.stderr.on('data', (d) => output.push(String(d)));
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; i++) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited: ${output.join('')}`);
    try {
      const r = await fetch(`${base}/status`);
      if (r.ok) break;
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
  log(`WebKitWebDriver on port ${port}`);
  return {
    base,
    output,
    async stop() {
      if (child.exitCode !== null) return;
      child.kill('SIGTERM');
      await new Promise((resolve) => child.once('exit', resolve));
    },
  };
}

async function request(method, url, body) {
  const r = await fetch(url, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await r.text();
  const json = text ? JSON.parse(text) : {};
  if (!r.ok) throw new WebDriverError(r.status, json.value);
  return json.value;
}

export class Session {
  static async create(base, capabilities) {
    const value = await request('POST', `${base}/session`, { capabilities: { alwaysMatch: capabilities } });
    return new Session(base, value.sessionId);
  }

  constructor(base, id) {
    this.url = `${base}/session/${id}`;
  }

  get(path) {
    return request('GET', `${this.url}${path}`);
  }
  post(path, body = {}) {
    return request('POST', `${this.url}${path}`, body);
  }
  delete(path = '') {
    return request('DELETE', `${this.url}${path}`);
  }

  title() {
    return this.get('/title');
  }
  currentUrl() {
    return this.get('/url');
  }
  navigate(url) {
    return this.post('/url', { url });
  }
  windowRect() {
    return this.get('/window/rect');
  }
  setWindowRect(rect) {
    return this.post('/window/rect', rect);
  }
  screenshot() {
    return this.get('/screenshot').then((b64) => Buffer.from(b64, 'base64'));
  }
  execute(script, ...args) {
    return this.post('/execute/sync', { script, args });
  }
  // `script` is the body of an async function; its result (or thrown value) comes back.
  async run(script, ...args) {
    const wrapped = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${script} })(...Array.prototype.slice.call(arguments, 0, -1)).then(
        (value) => done({ ok: true, value }),
        (error) => done({ ok: false, error: typeof error === 'string' ? error : String(error), type: typeof error }));`;
    return this.post('/execute/async', { script: wrapped, args });
  }
  async find(selector) {
    const value = await this.post('/element', { using: 'css selector', value: selector });
    return value[ELEMENT];
  }
  // A primary click on an element, with keys (e.g. '\uE009' for Control) held down.
  async clickWith(elementId, keys = []) {
    const origin = { [ELEMENT]: elementId };
    await this.post('/actions', {
      actions: [
        {
          type: 'key',
          id: 'keyboard',
          actions: [
            ...keys.map((value) => ({ type: 'keyDown', value })),
            ...[1, 2, 3].map(() => ({ type: 'pause', duration: 0 })),
            ...keys.map((value) => ({ type: 'keyUp', value })),
          ],
        },
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [
            ...keys.map(() => ({ type: 'pause', duration: 0 })),
            { type: 'pointerMove', origin, x: 0, y: 0 },
            { type: 'pointerDown', button: 0 },
            { type: 'pointerUp', button: 0 },
          ],
        },
      ],
    });
    await this.delete('/actions');
  }
  async close() {
    try {
      await this.delete();
    } catch {
      // the program may already be gone
    }
  }
}
