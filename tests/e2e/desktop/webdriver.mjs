// A small WebDriver client on Node's own fetch: just what the desktop suite needs to drive
// the real program through WebKitWebDriver.
import { spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { setTimeout as sleep } from 'node:timers/promises';

import { scaled, waitFor } from '../support/home.mjs';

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

// The direct children of a process, by id.
function childrenOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

// Starts WebKitWebDriver on a free port with the given environment; resolves once it answers.
// Each driver, and every program it starts, gets a private session bus that ends with it, so
// that nothing one launch registers on a bus (the accessibility bus, for one) outlives it.
export async function startDriver({ env, log = () => {} } = {}) {
  const port = await freePort();
  const driverArgs = ['WebKitWebDriver', `--port=${port}`];
  const privateBus = existsSync('/usr/bin/dbus-run-session');
  const child = privateBus
    ? spawn('/usr/bin/dbus-run-session', ['--', ...driverArgs], { env, stdio: ['ignore', 'pipe', 'pipe'] })
    : spawn(driverArgs[0], driverArgs.slice(1), { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const output = [];
  child.stdout.on('data', (d) => output.push(String(d)));
  child.stderr.on('data', (d) => output.push(String(d)));
  const base = `http://127.0.0.1:${port}`;
  const ended = new Promise((resolve) => child.once('exit', resolve));
  const stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    // The bus runner ends once its driver has ended; one that has not started it yet is ended itself.
    const children = privateBus ? childrenOf(child.pid) : [];
    const driverPids = children.length > 0 ? children : [child.pid];
    for (const pid of driverPids) {
      try {
        process.kill(pid, 'SIGTERM');
      } catch (error) {
        if (error.code !== 'ESRCH') throw error; // it ended on its own meanwhile
      }
    }
    // A grace period for a driver that ignores the signal, not a wait for an event: its end
    // is awaited below either way. Unreferenced: a pending grace timer would keep every test
    // file's process alive for its whole length after the driver has long ended.
    if (await Promise.race([ended.then(() => true), sleep(scaled(10000), false, { ref: false })])) return;
    // The bus runner ends its bus once its driver has gone.
    for (const pid of driverPids) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch (error) {
        if (error.code !== 'ESRCH') throw error;
      }
    }
    await ended;
  };
  try {
    await waitFor('WebKitWebDriver to answer', async () => {
      if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited: ${output.join('')}`);
      try {
        return (await fetch(`${base}/status`, { signal: AbortSignal.timeout(scaled(5000)) })).ok;
      } catch {
        return false; // not listening yet
      }
    }, 10000);
  } catch (error) {
    await stop();
    throw error;
  }
  log(`WebKitWebDriver on port ${port}`);
  return { base, output, stop };
}

async function request(method, url, body, timeoutMs = scaled(30000)) {
  const r = await fetch(url, {
    method,
    signal: AbortSignal.timeout(timeoutMs),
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
    // Starting the program can be slow on a busy machine.
    const value = await request('POST', `${base}/session`, { capabilities: { alwaysMatch: capabilities } }, scaled(90000));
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
  delete(path = '', timeoutMs) {
    return request('DELETE', `${this.url}${path}`, undefined, timeoutMs);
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
  async close() {
    try {
      // The driver may wait long for a program that has already gone.
      await this.delete('', scaled(3000));
    } catch {
      // the program may already be gone
    }
  }
}
