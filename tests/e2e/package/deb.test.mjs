// The Debian package as a user's system meets it: built by scripts/package-deb from the
// suite's build, read with dpkg-deb, its desktop files checked with the desktop's own
// validators, unpacked into a temporary root, and the unpacked program started far enough to
// show its page in its window. Needs a display (tests/e2e/run gives it Xvfb).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, realpathSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { buildDir, makeHome, repoRoot, waitFor } from '../support/home.mjs';
import { Session, startDriver } from '../desktop/webdriver.mjs';

const appId = 'org.harrowmere.app';
const version = JSON.parse(readFileSync(join(repoRoot, 'native/config/context.json'), 'utf8')).version;

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: 'utf8', ...options });
  if (result.status !== 0) throw new Error(`${command} ${args.join(' ')} failed (${result.status}):\n${result.stdout}${result.stderr}`);
  return result.stdout;
}

// "Key=value" lines of the [Desktop Entry] group.
function desktopEntry(text) {
  const entry = {};
  for (const line of text.split('\n')) {
    const at = line.indexOf('=');
    if (at > 0 && !line.startsWith('#')) entry[line.slice(0, at)] = line.slice(at + 1);
  }
  return entry;
}

const pngSize = (file) => {
  const bytes = readFileSync(file);
  assert.equal(bytes.subarray(1, 4).toString(), 'PNG', file);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
};

describe('the Debian package', () => {
  let work;
  let deb;
  let root;

  before(() => {
    work = mkdtempSync(join(tmpdir(), 'harrowmere-deb-test-'));
    const printed = run(join(repoRoot, 'scripts/package-deb'), ['--build-dir', buildDir, '--out', work]).trim().split('\n');
    deb = printed.at(-1);
    root = join(work, 'root');
    run('dpkg-deb', ['-x', deb, root]);
  });

  after(() => rmSync(work, { recursive: true, force: true }));

  it('is named and described for this version and machine, and depends on what the program links', () => {
    const arch = run('dpkg', ['--print-architecture']).trim();
    assert.equal(deb, join(work, `harrowmere_${version}_${arch}.deb`));
    const field = (name) => run('dpkg-deb', ['-f', deb, name]).trim();
    assert.equal(field('Package'), 'harrowmere');
    assert.equal(field('Version'), version);
    assert.equal(field('Architecture'), arch);
    assert.match(field('Description'), /^Harrowmere — local-first Markdown notes, Daily and Board\n/);
    assert.match(field('Maintainer'), /^.+ <.+@.+>$/);

    // Every library the program loads comes from a package the package depends on.
    const depends = new Set(field('Depends').split(',').map((d) => d.trim().split(' ')[0]));
    const needed = run('objdump', ['-p', join(root, 'usr/bin/harrowmere')])
      .split('\n')
      .map((line) => /^\s*NEEDED\s+(\S+)/.exec(line)?.[1])
      .filter(Boolean);
    assert.ok(needed.includes('libwebkitgtk-6.0.so.4'), needed.join(' '));
    const resolved = new Map(
      run('ldd', [join(root, 'usr/bin/harrowmere')])
        .split('\n')
        .map((line) => /^\s*(\S+) => (\S+)/.exec(line))
        .filter(Boolean)
        .map(([, name, path]) => [name, path]),
    );
    for (const library of needed) {
      const path = resolved.get(library);
      assert.ok(path, `${library} is found`);
      // The file as its package lists it: /lib and /usr/lib may be one folder.
      const candidates = [path, join(realpathSync(dirname(path)), basename(path)), path.replace(/^\/usr\/lib\//, '/lib/')];
      const found = candidates.map((p) => spawnSync('dpkg', ['-S', p], { encoding: 'utf8' })).find((r) => r.status === 0);
      assert.ok(found, `a package holds ${path}`);
      const owner = found.stdout.split(':')[0];
      assert.ok(depends.has(owner), `${library} (${owner}) among Depends: ${[...depends].join(', ')}`);
    }
  });

  it('holds the program, its launcher entry, its icons and its description, and nothing else', () => {
    const listing = run('dpkg-deb', ['-c', deb])
      .split('\n')
      .filter(Boolean)
      .map((line) => line.split(/\s+/))
      .filter(([mode]) => !mode.startsWith('d'))
      .map(([mode, owner, , , , path]) => ({ mode, owner, path: path.replace(/^\.\//, '/') }));
    const icons = ['32x32', '64x64', '128x128', '256x256'].map((size) => `/usr/share/icons/hicolor/${size}/apps/${appId}.png`);
    assert.deepEqual(listing.map((f) => f.path).sort(), [
      '/usr/bin/harrowmere',
      `/usr/share/applications/${appId}.desktop`,
      ...icons,
      `/usr/share/metainfo/${appId}.metainfo.xml`,
    ].sort());
    for (const f of listing) {
      assert.equal(f.owner, 'root/root', f.path);
      assert.equal(f.mode, f.path === '/usr/bin/harrowmere' ? '-rwxr-xr-x' : '-rw-r--r--', f.path);
    }
    // Stripped: debugging data is no part of what a user installs.
    assert.doesNotMatch(run('objdump', ['-h', join(root, 'usr/bin/harrowmere')]), /\.debug_info/);
    for (const icon of icons) {
      const side = Number(/hicolor\/(\d+)x/.exec(icon)[1]);
      assert.deepEqual(pngSize(join(root, icon)), [side, side], icon);
    }
  });

  it('has a valid launcher entry that names the installed program, its icon and its window', () => {
    const file = join(root, `usr/share/applications/${appId}.desktop`);
    const validated = spawnSync('desktop-file-validate', [file], { encoding: 'utf8' });
    assert.equal(validated.status, 0, validated.stdout + validated.stderr);
    assert.equal(validated.stdout + validated.stderr, '', 'no warnings or hints');
    const entry = desktopEntry(readFileSync(file, 'utf8'));
    assert.equal(entry.Type, 'Application');
    assert.equal(entry.Name, 'Harrowmere');
    assert.equal(entry.Exec, '/usr/bin/harrowmere');
    assert.equal(entry.Icon, appId);
    assert.equal(entry.StartupWMClass, appId);
    assert.equal(entry.Terminal, 'false');

    const metainfo = join(root, `usr/share/metainfo/${appId}.metainfo.xml`);
    const checked = spawnSync('appstreamcli', ['validate', '--no-net', metainfo], { encoding: 'utf8' });
    assert.equal(checked.status, 0, checked.stdout + checked.stderr);
    assert.match(readFileSync(metainfo, 'utf8'), new RegExp(`<launchable type="desktop-id">${appId}.desktop</launchable>`));
  });

  it('starts from where it was unpacked and shows its page in a window of the launcher entry\'s class', async () => {
    const program = join(root, 'usr/bin/harrowmere');
    assert.ok(statSync(program).mode & 0o111);
    const dirs = makeHome();
    const driver = await startDriver({ env: dirs.env });
    let session;
    try {
      session = await Session.create(driver.base, { 'webkitgtk:browserOptions': { binary: program, args: ['--automation'] } });
      assert.equal(await session.title(), 'Harrowmere');
      // The page is compiled into the program: it shows without the build's files.
      await waitFor(
        'the page to render',
        () => session.execute(`return document.querySelector('aside[aria-label="Sidebar"], #workspace-path') !== null`),
        30000,
      );
      const windows = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Harrowmere$'], { env: dirs.env, encoding: 'utf8' })
        .stdout.split('\n')
        .filter(Boolean);
      assert.equal(windows.length, 1);
      const wmClass = run('xprop', ['-id', windows[0], 'WM_CLASS'], { env: dirs.env });
      assert.equal(wmClass.trim(), `WM_CLASS(STRING) = "${appId}", "${appId}"`);
    } finally {
      await session?.close();
      await driver.stop();
      await dirs.remove();
    }
  });
});

describe('cmake --install', () => {
  // The prefix may be chosen only when installing; the launcher entry must follow it.
  it('puts the program under the prefix it is given and the launcher entry names it there', () => {
    const prefix = mkdtempSync(join(tmpdir(), 'harrowmere-prefix-'));
    try {
      run('cmake', ['--install', buildDir, '--prefix', prefix]);
      const files = readdirSync(prefix, { recursive: true }).filter((p) => statSync(join(prefix, p)).isFile());
      assert.ok(files.includes('bin/harrowmere'), files.join(' '));
      const entry = desktopEntry(readFileSync(join(prefix, `share/applications/${appId}.desktop`), 'utf8'));
      assert.equal(entry.Exec, join(prefix, 'bin/harrowmere'));
    } finally {
      rmSync(prefix, { recursive: true, force: true });
    }
  });
});
