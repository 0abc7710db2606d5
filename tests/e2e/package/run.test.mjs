// scripts/run as a developer meets it: the page build it shares with scripts/test (tried on a
// small stand-in project), the program it puts into bin/, and a start after a build: nothing is
// built again, the window shows, and once it closes nothing the script started is left.
// The last needs no display of its own: scripts/run starts Xvfb and a session bus itself.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  utimesSync,
  watch,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { buildDir, makeHome, repoRoot, waitFor } from '../support/home.mjs';
import { RealInput } from '../support/real-input.mjs';

const program = join(buildDir, 'bin', 'harrowmere');

// The files below `folder` (relative paths) with their modification times.
function filesWithTimes(folder) {
  return Object.fromEntries(
    readdirSync(folder, { recursive: true })
      .filter((name) => statSync(join(folder, name)).isFile())
      .sort()
      .map((name) => [name, statSync(join(folder, name)).mtimeMs]),
  );
}

// Every process on the machine with its session, parent and name; not one that has ended and
// only waits for its parent to collect it.
function processes() {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue; // ended meanwhile
    }
    const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
    const [state, ppid, , sid] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (state !== 'Z') found.push({ pid: Number(entry), ppid: Number(ppid), sid: Number(sid), name });
  }
  return found;
}

describe('the page build of scripts/run and scripts/test', () => {
  // A stand-in project under the real lib.sh: its "page build" records each run in runs.log and
  // writes dist from src, leaving test files out as the real one does.
  let project;
  const runs = () => readFileSync(join(project, 'runs.log'), 'utf8').split('\n').filter(Boolean).length;
  const build = () => spawnSync('bash', ['-c', 'set -euo pipefail; source scripts/lib.sh; build_page'], { cwd: project, encoding: 'utf8' });
  const buildOk = () => {
    const result = build();
    assert.equal(result.status, 0, result.stdout + result.stderr);
  };
  const write = (name, text) => {
    mkdirSync(join(project, name, '..'), { recursive: true });
    writeFileSync(join(project, name), text);
  };
  // dist's files made old, so that any rewrite shows in their times.
  const ageDist = () => {
    for (const name of Object.keys(filesWithTimes(join(project, 'dist')))) utimesSync(join(project, 'dist', name), 1000, 1000);
  };

  before(() => {
    project = mkdtempSync(join(tmpdir(), 'harrowmere-page-build-'));
    mkdirSync(join(project, 'scripts'));
    copyFileSync(join(repoRoot, 'scripts/lib.sh'), join(project, 'scripts/lib.sh'));
    write('package.json', JSON.stringify({ name: 'stand-in', private: true, scripts: { build: 'node build.mjs' } }));
    write(
      'build.mjs',
      `import { appendFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
       appendFileSync('runs.log', 'run\\n');
       if (existsSync('src/broken.ts')) process.exit(1);
       const at = process.argv.indexOf('--outDir');
       const out = at < 0 ? 'dist' : process.argv[at + 1];
       rmSync(out, { recursive: true, force: true });
       mkdirSync(out + '/assets', { recursive: true });
       const sources = readdirSync('src').filter((name) => !name.endsWith('.test.ts')).sort();
       writeFileSync(out + '/index.html', sources.join(','));
       for (const name of sources) writeFileSync(out + '/assets/' + name + '.js', readFileSync('src/' + name));`,
    );
    write('index.html', '<!doctype html>');
    write('src/a.ts', 'a');
    write('src/b.ts', 'b');
    write('src/a.test.ts', 'test of a');
    write('runs.log', '');
    // Installed already: the lock file of node_modules is newer than the project's.
    write('package-lock.json', '{}');
    utimesSync(join(project, 'package-lock.json'), 1000, 1000);
    write('node_modules/.package-lock.json', '{}');
  });

  after(() => rmSync(project, { recursive: true, force: true }));

  it('builds once, and not again while nothing it reads has changed', () => {
    buildOk();
    assert.equal(runs(), 1);
    assert.equal(readFileSync(join(project, 'dist/index.html'), 'utf8'), 'a.ts,b.ts');
    buildOk();
    assert.equal(runs(), 1);
  });

  it('builds again after a change, a new file or a removed one, and rewrites only what came out different', () => {
    const cases = [
      { change: () => write('src/a.ts', 'a2'), rewritten: ['assets/a.ts.js'] },
      { change: () => write('src/c.ts', 'c'), rewritten: ['assets/c.ts.js', 'index.html'] },
      { change: () => rmSync(join(project, 'src/c.ts')), rewritten: ['index.html'] },
      // A test file is read by the type check but is no part of the output.
      { change: () => write('src/a.test.ts', 'another test of a'), rewritten: [] },
      // dist changed by other hands is not trusted.
      { change: () => rmSync(join(project, 'dist/assets/b.ts.js')), rewritten: ['assets/b.ts.js'] },
    ];
    for (const [i, { change, rewritten }] of cases.entries()) {
      ageDist();
      const before = runs();
      change();
      buildOk();
      assert.equal(runs(), before + 1, `case ${i}`);
      const times = filesWithTimes(join(project, 'dist'));
      const touched = Object.keys(times).filter((name) => times[name] !== 1000000);
      assert.deepEqual(touched, rewritten, `case ${i}`);
    }
    assert.deepEqual(Object.keys(filesWithTimes(join(project, 'dist'))), ['assets/a.ts.js', 'assets/b.ts.js', 'index.html']);
    assert.equal(readFileSync(join(project, 'dist/assets/a.ts.js'), 'utf8'), 'a2');
  });

  it('leaves dist as it was when the build fails, and tries again next time', () => {
    ageDist();
    const before = filesWithTimes(join(project, 'dist'));
    write('src/broken.ts', 'x');
    assert.notEqual(build().status, 0);
    assert.notEqual(build().status, 0);
    assert.deepEqual(filesWithTimes(join(project, 'dist')), before);
    const tries = runs();
    rmSync(join(project, 'src/broken.ts'));
    buildOk();
    assert.equal(runs(), tries + 1);
  });
});

describe('scripts/run', () => {
  const buildWithLib = (command) => {
    const result = spawnSync('bash', ['-c', `set -euo pipefail; source scripts/lib.sh; ${command}`], {
      cwd: repoRoot,
      env: { ...process.env, HARROWMERE_BUILD_DIR: buildDir },
      encoding: 'utf8',
    });
    assert.equal(result.status, 0, result.stdout + result.stderr);
    return result.stdout + result.stderr;
  };

  // The linker writes its output in place: a program started from bin/ meanwhile would be a
  // half-written file. The program must appear there whole, by one rename.
  it('puts a newly linked program into bin/ by a rename, never by writing into it', async () => {
    buildWithLib('build_native harrowmere');
    const events = [];
    const watcher = watch(join(buildDir, 'bin'), (type, name) => events.push([type, name]));
    try {
      // A newer shell library makes the program be linked again.
      const now = Date.now() / 1000;
      utimesSync(join(buildDir, 'native/src/shell/libharrowmere_shell.a'), now, now);
      buildWithLib('build_native harrowmere');
      await waitFor('the program put into place', () => events.some(([, name]) => name === 'harrowmere'), 30000);
    } finally {
      watcher.close();
    }
    const onProgram = events.filter(([, name]) => name === 'harrowmere').map(([type]) => type);
    assert.deepEqual([...new Set(onProgram)], ['rename'], JSON.stringify(events));
    assert.ok(!existsSync(`${program}.new`));
  });

  it('after a build rebuilds nothing, shows the window, and leaves nothing it started once the window closes', async (t) => {
    // The last build, as scripts/run makes it.
    buildWithLib('build_page; build_native harrowmere');
    const programBefore = statSync(program);
    const pageBefore = filesWithTimes(join(repoRoot, 'dist'));

    const dirs = makeHome();
    // No display, no session bus and nothing that keeps the accessibility bus away: scripts/run
    // must start what the program needs and end it again.
    const runtime = join(dirs.home, 'runtime');
    mkdirSync(runtime, { mode: 0o700 });
    const env = { ...dirs.env, HARROWMERE_BUILD_DIR: buildDir, XDG_RUNTIME_DIR: runtime };
    for (const name of ['DISPLAY', 'WAYLAND_DISPLAY', 'DBUS_SESSION_BUS_ADDRESS', 'NO_AT_BRIDGE', 'GTK_A11Y']) delete env[name];

    const started = Date.now();
    const script = spawn(join(repoRoot, 'scripts/run'), [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    script.stdout.on('data', (chunk) => (output += chunk));
    script.stderr.on('data', (chunk) => (output += chunk));
    const ended = once(script, 'exit');
    try {
      const display = await waitFor('the virtual display', () => /virtual display (:\d+)/.exec(output)?.[1], 120000);
      const shown = () =>
        spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Harrowmere$'], { env: { ...env, DISPLAY: display }, encoding: 'utf8' })
          .stdout.split('\n')
          .filter(Boolean);
      const [window] = await waitFor('the window', () => shown().length > 0 && shown(), 120000);
      t.diagnostic(`the window showed ${((Date.now() - started) / 1000).toFixed(1)} s after the command (load ${readFileSync('/proc/loadavg', 'utf8').split(' ')[0]})`);

      assert.doesNotMatch(output, /Building|Linking|Generating|Embedding/, output);
      assert.deepEqual(statSync(program).ino, programBefore.ino);
      assert.deepEqual(statSync(program).mtimeMs, programBefore.mtimeMs);
      assert.deepEqual(filesWithTimes(join(repoRoot, 'dist')), pageBefore);

      // What it started leads sessions of its own (Xvfb, the bus, the program), and everything
      // those start stays in their sessions.
      const leaders = processes().filter((p) => p.ppid === script.pid && p.sid === p.pid).map((p) => p.sid);
      const ours = () => processes().filter((p) => leaders.includes(p.sid));
      const names = ours().map((p) => p.name);
      for (const name of ['Xvfb', 'dbus-daemon', 'harrowmere']) assert.ok(names.includes(name), `${name} among ${names.join(' ')}`);
      t.diagnostic(`started: ${names.join(' ')}`);

      new RealInput(null, { ...env, DISPLAY: display }, window).closeWindow();
      // A wait that ends with the script: one raced against its end would go on polling, and
      // keep this file running, until its own deadline.
      const exit = () => {
        const code = script.exitCode ?? script.signalCode;
        return code !== null && { code };
      };
      const { code } = await waitFor('scripts/run to end', exit, 60000).catch((error) => {
        throw new Error(`${error.message}; it said:\n${output}\nstill running: ${JSON.stringify(ours())}`);
      });
      assert.equal(code, 0, output);
      assert.deepEqual(ours(), []);
    } finally {
      if (script.exitCode === null) {
        script.kill('SIGTERM');
        await ended;
      }
      await dirs.remove();
    }
  });
});
