// @vitest-environment node
// The contract between the page's command client and the native command table: every member of
// the real client sends its command, with the arguments the page gives it, through the headless
// driver. A name or argument the table does not know comes back as an "invalid args" or
// "not found" error, which is the fault this test exists to catch.
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { errorText, Refusal, type RefusalKind } from '../records/refusal';
import type { FileChangeEvent, UnsavedTextKept } from '../records/types';
import { task, workspace } from '../test/record-fixtures';
import type { NativeApi } from './types';

const buildDir = process.env.HARROWMERE_BUILD_DIR ?? resolve(__dirname, '../../build');
const driverPath = process.env.HARROWMERE_INVOKE ?? join(buildDir, 'bin', 'harrowmere-invoke');
const driverBuilt = existsSync(driverPath);
// scripts/test builds the driver before this suite and sets this, so CI never skips silently.
const driverRequired = Boolean(process.env.HARROWMERE_REQUIRE_DRIVER || process.env.CI);

type Listener = (event: { event: string; id: number; payload: unknown }) => void;

class Driver {
  readonly sent: string[] = [];
  private readonly child: ChildProcessWithoutNullStreams;
  private readonly waiting = new Map<number, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>();
  private readonly listeners = new Map<number, { event: string; handler: Listener }>();
  private nextId = 1;
  private readonly exited: Promise<void>;

  constructor(env: NodeJS.ProcessEnv) {
    this.child = spawn(driverPath, [], { env, stdio: ['pipe', 'pipe', 'pipe'] });
    this.exited = new Promise((done) => this.child.once('exit', () => done()));
    createInterface({ input: this.child.stdout }).on('line', (line) => this.receive(line));
  }

  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    this.sent.push(cmd);
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject });
      this.child.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
    });
  }

  listen(event: string, handler: Listener): number {
    const id = this.nextId++;
    this.listeners.set(id, { event, handler });
    return id;
  }

  unlisten(id: number) {
    this.listeners.delete(id);
  }

  async close() {
    this.child.stdin.end();
    await this.exited;
  }

  private receive(line: string) {
    const message = JSON.parse(line) as {
      id?: number;
      ok?: unknown;
      err?: string;
      kind?: RefusalKind;
      code?: string | null;
      event?: string;
      payload?: unknown;
    };
    if (message.event !== undefined) {
      for (const [id, { event, handler }] of this.listeners)
        if (event === message.event) handler({ event, id, payload: message.payload });
      return;
    }
    const call = message.id === undefined ? undefined : this.waiting.get(message.id);
    if (!call) throw new Error(`An answer no call waits for: ${line}`);
    this.waiting.delete(message.id!);
    if ('err' in message) call.reject(new Refusal(message.err!, message.kind, message.code));
    else call.resolve(message.ok);
  }
}

const shell = vi.hoisted(() => ({ driver: undefined as Driver | undefined }));

vi.mock('./shell', () => ({
  hasShellInternals: () => true,
  invoke: (cmd: string, args: Record<string, unknown> = {}) => shell.driver!.invoke(cmd, args),
  listen: async (event: string, handler: Listener) => shell.driver!.listen(event, handler),
  unlisten: async (_event: string, id: number) => shell.driver!.unlisten(id),
}));

const { nativeApi } = await import('./client');

// What the command table answers when it does not know a command or cannot read its arguments.
const contractBreach = /^invalid args |^Command \S+ not found$|^Invalid request line/;

type Step = { member: keyof NativeApi; call: (api: NativeApi) => Promise<unknown> };

let home = '';
let workspacePath = '';
let driverEnv: NodeJS.ProcessEnv = {};

// In order: each step leaves the Workspace as the next one needs it, so every call is valid where it
// runs and must succeed; a refusal says the page and the table disagree on what the call means.
const steps: Step[] = [
  { member: 'bootstrap', call: (api) => api.bootstrap() },
  { member: 'inspect', call: (api) => api.inspect(workspacePath) },
  { member: 'chooseFolder', call: (api) => api.chooseFolder() },
  { member: 'activate', call: (api) => api.activate(workspacePath, false) },
  { member: 'loadSnapshot', call: (api) => api.loadSnapshot() },
  { member: 'openFolder', call: (api) => api.openFolder() },
  { member: 'readDaily', call: (api) => api.readDaily('2024-01-02') },
  { member: 'saveDaily', call: (api) => api.saveDaily('2024-01-02', 'day\n', null) },
  { member: 'saveDailyCopy', call: (api) => api.saveDailyCopy('2024-01-02', 'copy\n') },
  { member: 'saveFile', call: (api) => api.saveFile('a.md', 'plan\n', null) },
  { member: 'readFile', call: (api) => api.readFile('a.md') },
  { member: 'searchNotes', call: (api) => api.searchNotes('plan') },
  { member: 'listFiles', call: (api) => api.listFiles() },
  { member: 'renameFile', call: (api) => api.renameFile('a.md', 'b.md') },
  { member: 'saveFileCopy', call: (api) => api.saveFileCopy('b.md', 'other\n') },
  { member: 'keepUnsavedText', call: (api) => api.keepUnsavedText('note:b.md', 'b.md', 'kept\n') },
  { member: 'dropUnsavedText', call: (api) => api.dropUnsavedText('note:b.md') },
  { member: 'keepReplacedText', call: (api) => api.keepReplacedText('Board task b.md', 'theirs\n') },
  { member: 'readInk', call: (api) => api.readInk('b.md') },
  { member: 'saveInk', call: (api) => api.saveInk('b.md', null, null) },
  { member: 'deleteFile', call: (api) => api.deleteFile('b.md') },
  { member: 'createFolder', call: (api) => api.createFolder('Folder') },
  { member: 'moveFolder', call: (api) => api.moveFolder('Folder', 'Moved') },
  { member: 'listDirectories', call: (api) => api.listDirectories() },
  { member: 'disableScribble', call: (api) => api.disableScribble() },
  { member: 'rememberWindowMode', call: (api) => api.rememberWindowMode('light') },
  { member: 'saveBoard', call: async (api) => api.saveBoard([task('t1')], (await api.loadSnapshot()).boardRevision) },
  { member: 'saveDailySettings', call: (api) => api.saveDailySettings('Journal', 'flat') },
  { member: 'saveSettings', call: (api) => api.saveSettings('Mine', 'light') },
  {
    member: 'previewFileImport',
    call: async (api) => {
      await api.previewFileImport({ 'n.md': 'new\n' });
      return api.previewFileImport({ 'n.md': 'new\n' }, 'imported');
    },
  },
  { member: 'importFileBundle', call: (api) => api.importFileBundle({ 'n.md': 'new\n' }, 'imported') },
  { member: 'previewMigration', call: (api) => api.previewMigration(workspace()) },
  { member: 'migrate', call: (api) => api.migrate(workspace(), 'imported') },
  { member: 'replaceSnapshot', call: (api) => api.replaceSnapshot(workspace()) },
  { member: 'returnToDefault', call: (api) => api.returnToDefault(true) },
];

describe.skipIf(!driverBuilt && !driverRequired)('the command client against the command table', () => {
  if (!driverBuilt) {
    it('has the driver to talk to', () => {
      throw new Error(`${driverPath} is not built; build the native side first (scripts/lib.sh build_native).`);
    });
    return;
  }

  beforeAll(() => {
    home = mkdtempSync(join(tmpdir(), 'harrowmere-contract-'));
    const dirs = Object.fromEntries(['home', 'config', 'documents', 'data', 'Workspace'].map((n) => [n, join(home, n)]));
    for (const dir of Object.values(dirs)) mkdirSync(dir);
    workspacePath = dirs.Workspace;
    driverEnv = {
      ...process.env,
      HOME: dirs.home,
      XDG_CONFIG_HOME: dirs.config,
      XDG_DOCUMENTS_DIR: dirs.documents,
      XDG_DATA_HOME: dirs.data,
      HARROWMERE_PICK_FOLDER: workspacePath,
      HARROWMERE_OPENED_LOG: join(home, 'opened.log'),
    };
    shell.driver = new Driver(driverEnv);
  });

  afterAll(async () => {
    await shell.driver?.close();
    if (home) rmSync(home, { recursive: true, force: true });
  });

  it('exercises every member of the client', () => {
    const covered = new Set<string>([...steps.map((step) => step.member), 'onChange', 'onUnsavedTextKept']);
    expect([...covered].sort()).toEqual(Object.keys(nativeApi).sort());
  });

  it('every command the client sends is one the table knows, with arguments it reads', async () => {
    const breaches: string[] = [];
    for (const step of steps) {
      const before = shell.driver!.sent.length;
      const outcome = await step.call(nativeApi).then(
        () => null,
        (error: unknown) => errorText(error),
      );
      const commands = shell.driver!.sent.slice(before);
      if (commands.length === 0) breaches.push(`${step.member}: sent no command`);
      if (outcome !== null) {
        const kind = contractBreach.test(outcome) ? 'unknown to the table' : 'refused';
        breaches.push(`${step.member} (${commands.join(', ')}) ${kind}: ${outcome}`);
      }
    }
    expect(breaches).toEqual([]);
  });

  it('onChange hands a handler each batch of changes the driver reports, and nothing once it unsubscribed', async () => {
    await nativeApi.activate(workspacePath, true);
    const heard: FileChangeEvent[] = [];
    const dropped: FileChangeEvent[] = [];
    const unsubscribe = await nativeApi.onChange((batch) => heard.push(...batch.changes));
    const unsubscribeDropped = await nativeApi.onChange((batch) => dropped.push(...batch.changes));
    writeFileSync(join(workspacePath, 'first.md'), 'written outside\n');
    await vi.waitFor(() => expect(dropped.map((change) => change.relativePath)).toContain('first.md'), { timeout: 10_000 });
    await unsubscribeDropped();
    const droppedSoFar = dropped.length;
    writeFileSync(join(workspacePath, 'second.md'), 'written outside\n');
    await vi.waitFor(() => expect(heard.map((change) => change.relativePath)).toContain('second.md'), { timeout: 10_000 });
    expect(dropped).toHaveLength(droppedSoFar);
    await unsubscribe();
  });

  it('onUnsavedTextKept hands a handler where a recovery copy removed outside is kept now', async () => {
    const main = shell.driver!;
    // Its place takes the copy once, and not again: it goes to the program's data folder.
    const recovery = join(workspacePath, '.harrowmere', 'recovery');
    shell.driver = new Driver({ ...driverEnv, HARROWMERE_FAULT: `write:2+:ENOSPC:${recovery}/` });
    try {
      await nativeApi.activate(workspacePath, true);
      const heard: UnsavedTextKept[] = [];
      const unsubscribe = await nativeApi.onUnsavedTextKept((told) => heard.push(told));
      const kept = await nativeApi.keepUnsavedText('note:c.md', 'c.md', 'kept here');
      rmSync(join(workspacePath, kept.path));
      await vi.waitFor(() => expect(heard).toHaveLength(1), { timeout: 10_000 });
      expect(heard[0]).toEqual({
        key: 'note:c.md',
        kept: { path: expect.stringMatching(/\/org\.harrowmere\.app\/recovery\/c\.md\.unsaved\./), inWorkspace: false },
        error: null,
      });
      await unsubscribe();
    } finally {
      await shell.driver!.close();
      shell.driver = main;
    }
  });
});

if (!driverBuilt && !driverRequired)
  console.warn(`Skipped the command client contract test: ${driverPath} is not built (build the native side to run it).`);
