// The Debian package as a user's system meets it: built by scripts/package-deb from the
// suite's build, read with dpkg-deb, checked with Debian's own tools (lintian, hardening-check)
// and the desktop's own validators, unpacked into a temporary root, and the unpacked program
// started far enough to show its page in its window. Needs a display (tests/e2e/run gives it
// Xvfb).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, realpathSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { gunzipSync } from 'node:zlib';
import { after, before, describe, it } from 'node:test';

import { buildDir, makeHome, repoRoot, waitFor } from '../support/home.mjs';
import { Session, startDriver } from '../desktop/webdriver.mjs';

const appId = 'org.harrowmere.app';
const version = JSON.parse(readFileSync(join(repoRoot, 'native/config/context.json'), 'utf8')).version;
const debian = join(repoRoot, 'native/desktop/debian');
// The package's version: the program's, and the packaging's own revision after it.
const packageVersion = spawnSync('dpkg-parsechangelog', ['-l', join(debian, 'changelog'), '-S', 'Version'], { encoding: 'utf8' }).stdout.trim();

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
    assert.match(packageVersion, new RegExp(`^${version.replaceAll('.', '\\.')}-\\d+$`));
    assert.equal(deb, join(work, `harrowmere_${packageVersion}_${arch}.deb`));
    const field = (name) => run('dpkg-deb', ['-f', deb, name]).trim();
    assert.equal(field('Package'), 'harrowmere');
    assert.equal(field('Version'), packageVersion);
    assert.equal(field('Architecture'), arch);
    // The synopsis goes after the package's name wherever it is listed.
    assert.match(field('Description'), /^local-first Markdown notes, Daily and Board\n/);
    assert.equal(field('Maintainer'), 'The Harrowmere developers <developers@harrowmere.org>');
    assert.equal(field('Recommends'), 'fonts-noto-color-emoji');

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

  it('holds the program, its launcher entry, its icons, its descriptions and its documents, and nothing else', () => {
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
      '/usr/share/doc/harrowmere/copyright',
      '/usr/share/doc/harrowmere/changelog.Debian.gz',
      '/usr/share/lintian/overrides/harrowmere',
    ].sort());
    for (const f of listing) {
      assert.equal(f.owner, 'root/root', f.path);
      assert.equal(f.mode, f.path === '/usr/bin/harrowmere' ? '-rwxr-xr-x' : '-rw-r--r--', f.path);
    }
    // Stripped: debugging data and the compiler's notes are no part of what a user installs.
    const sections = run('objdump', ['-h', join(root, 'usr/bin/harrowmere')]);
    assert.doesNotMatch(sections, /\.debug_info|\.comment|\s\.note\s/);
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
    const checked = spawnSync('appstreamcli', ['validate', '--pedantic', '--no-net', metainfo], { encoding: 'utf8' });
    assert.equal(checked.status, 0, checked.stdout + checked.stderr);
    // Not a hint, not even a pedantic one.
    assert.doesNotMatch(checked.stdout + checked.stderr, /^[EWIP]: /m, checked.stdout + checked.stderr);
    const description = readFileSync(metainfo, 'utf8');
    assert.match(description, new RegExp(`<launchable type="desktop-id">${appId}.desktop</launchable>`));
    // The newest release is this version, released the day of the changelog's entry for it.
    const release = /<releases>\s*<release version="([^"]+)" date="([^"]+)"/.exec(description);
    assert.ok(release, 'a release is listed');
    const changelogDate = run('dpkg-parsechangelog', ['-l', join(debian, 'changelog'), '-S', 'Date']).trim();
    assert.deepEqual(release.slice(1), [version, new Date(changelogDate).toISOString().slice(0, 10)]);
  });

  it('passes lintian with no tag but the ones kept on purpose, each said why', () => {
    const linted = spawnSync('lintian', ['--display-info', '--pedantic', '--show-overrides', deb], { encoding: 'utf8' });
    const output = linted.stdout + linted.stderr;
    assert.equal(linted.status, 0, output);
    const tags = output.split('\n').filter((line) => /^[EWIPXO]: /.test(line));
    assert.deepEqual(tags, [
      'O: harrowmere: initial-upload-closes-no-bugs [usr/share/doc/harrowmere/changelog.Debian.gz:1]',
      'O: harrowmere: no-manual-page [usr/bin/harrowmere]',
    ], output);
    // The changelog names the packaged version first, in the form Debian reads.
    const changelog = gunzipSync(readFileSync(join(root, 'usr/share/doc/harrowmere/changelog.Debian.gz'))).toString();
    assert.match(changelog, new RegExp(`^harrowmere \\(${packageVersion.replaceAll('.', '\\.')}\\) `));
  });

  it('says in machine-readable form who made it, that no licence is granted, and the licence of every library its page carries', () => {
    const copyright = readFileSync(join(root, 'usr/share/doc/harrowmere/copyright'), 'utf8');
    assert.match(copyright, /^Format: https:\/\/www\.debian\.org\/doc\/packaging-manuals\/copyright-format\/1\.0\/\n/);
    const own = copyright.split('\n\n').find((paragraph) => paragraph.startsWith('Files: *\n'));
    assert.match(own, /^Copyright: \d{4} The Harrowmere developers$/m);
    assert.match(own, /^License: none$/m);
    assert.match(own.replace(/\s+/g, ' '), /No licence is granted beyond use of this package\./);
    // What the page's build bundles: each runtime dependency, whose notice must go with it.
    const bundled = Object.keys(JSON.parse(readFileSync(join(repoRoot, 'package.json'), 'utf8')).dependencies);
    const covered = [...copyright.matchAll(/node_modules\/(\S+)\/\*/g)].map(([, name]) => name);
    for (const name of bundled) {
      assert.ok(covered.some((pattern) => pattern === name || name.startsWith(`${pattern}/`)), `${name} is named`);
    }
  });

  it('is built hardened', () => {
    const checked = spawnSync('hardening-check', ['--nocfprotection', join(root, 'usr/bin/harrowmere')], { encoding: 'utf8' });
    const output = checked.stdout + checked.stderr;
    assert.equal(checked.status, 0, output);
    for (const feature of ['Position Independent Executable', 'Stack protected', 'Fortify Source functions', 'Read-only relocations', 'Immediate binding']) {
      assert.match(output, new RegExp(`^ ${feature}: yes`, 'm'), output);
    }
  });

  // The fault seam lets the suites make any file call fail; the program users run has none, so
  // nothing in its environment can make it fail a save. Every folder the first run makes and
  // every write it does are named to fail here: the driver, which carries the seam, cannot even
  // set up the default Workspace, while the packaged program sets it up and shows it.
  it('starts from where it was unpacked, in a window of the launcher entry\'s class, and ignores HARROWMERE_FAULT', async () => {
    const program = join(root, 'usr/bin/harrowmere');
    assert.ok(statSync(program).mode & 0o111);
    assert.ok(!readFileSync(program).includes('HARROWMERE_FAULT'), 'the program holds no trace of the seam');
    const faults = 'mkdir:1+:EACCES,write:1+:ENOSPC';
    const dirs = makeHome();
    dirs.env.HARROWMERE_FAULT = faults;
    const workspace = join(dirs.documents, 'Harrowmere');
    const withSeam = spawnSync(join(buildDir, 'bin', 'harrowmere-invoke'), {
      input: '{"cmd":"bootstrap_workspace"}\n',
      env: dirs.env,
      encoding: 'utf8',
    });
    assert.match(withSeam.stdout, /^\{"err":"Permission denied \(os error 13\)"/, withSeam.stdout + withSeam.stderr);
    assert.ok(!existsSync(workspace));

    const driver = await startDriver({ env: dirs.env });
    let session;
    try {
      session = await Session.create(driver.base, { 'webkitgtk:browserOptions': { binary: program, args: ['--automation'] } });
      assert.equal(await session.title(), 'Harrowmere');
      // The page is compiled into the program: it shows without the build's files.
      await waitFor(
        'the default Workspace to open',
        () => session.execute(`return document.querySelector('aside[aria-label="Sidebar"]') !== null`),
        60000,
      );
      assert.ok(existsSync(join(workspace, '.harrowmere', 'settings.json')));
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
      // Under the build folder's lock, as scripts/package-deb does: another suite may relink.
      run('flock', [join(buildDir, '.build.lock'), 'cmake', '--install', buildDir, '--prefix', prefix]);
      const files = readdirSync(prefix, { recursive: true }).filter((p) => statSync(join(prefix, p)).isFile());
      assert.ok(files.includes('bin/harrowmere'), files.join(' '));
      const entry = desktopEntry(readFileSync(join(prefix, `share/applications/${appId}.desktop`), 'utf8'));
      assert.equal(entry.Exec, join(prefix, 'bin/harrowmere'));
    } finally {
      rmSync(prefix, { recursive: true, force: true });
    }
  });
});
