import { Refusal } from '../records/refusal';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { backupSizeLimit, backupText, createBackup, parseBackup, type BackupFile } from '../backup/backup';
import { task, workspace } from '../test/record-fixtures';
import type { FileEntry, WorkspaceData } from '../records/types';
import { fakeApi, snapshot } from '../test/fake-api';
import type { OperationResult } from '../store/types';
import type { DownloadOutcome } from '../backup/download';
import { restoreIntoData } from '../store/restore-into-data';
import { answerQuestions, backupContext, clearCommands, commandLog, desktopStore } from '../test/settings-fixtures';
import {
  downloadBackup,
  importBackupFile,
  importBrowserData,
  partialMergeText,
  partialRestoreText,
  resolveBackupMerge,
  type BackupOperations,
} from './backupHandlers';
import { replaceQuestion, replaceQuestionKeeping } from './backupAnswers';

/** The commands of the store's reload after a restore or an import: the snapshot, then both listings. */
const drawingsNotCarried = 'Drawings are not part of a backup; copy the Workspace folder to keep them.';

const reload = ['loadSnapshot', 'listFiles', 'listDirectories'];

afterEach(() => vi.restoreAllMocks());

function entry(relativePath: string, size = 1): FileEntry {
  return { relativePath, name: relativePath.split('/').pop()!, extension: 'md', size, modifiedAtMs: null };
}

/** A chosen file; `text` is read only when the handler asks for it. */
function chosenFile(text: string, size = new TextEncoder().encode(text).length) {
  return { size, text: vi.fn(async () => text) } as unknown as File & { text: ReturnType<typeof vi.fn> };
}

function backupOf(data: WorkspaceData, files?: Record<string, string>): string {
  return backupText(createBackup(data, new Date('2024-04-01T00:00:00.000Z'), files));
}

async function desktop(files: FileEntry[] = [], contents: Record<string, string> = {}) {
  const api = fakeApi();
  api.listFiles.mockResolvedValue(files);
  api.readFile.mockImplementation(async (relativePath: string) => ({
    relativePath,
    content: contents[relativePath] ?? `text of ${relativePath}`,
    revision: 'r',
    encoding: 'utf-8',
    writableAsUtf8: true,
    modifiedAtMs: null,
  }));
  const { engine, props } = await desktopStore(api);
  clearCommands(api);
  const { context, line, pending } = backupContext(props(), () => engine.getSnapshot().data, { native: true });
  return { api, engine, context, line, pending };
}

/** A browser-mode store stand-in: the dialog reaches browser storage only through these. */
function browser(current: WorkspaceData, restore: OperationResult = { ok: true }, drawings = false) {
  const restoreData = vi.fn(async (_data: WorkspaceData) => restore);
  const collectBackup = vi.fn(async () => ({ state: 'collected' as const, data: current, unsaved: [], leftOut: [], drawings }));
  const download = vi.fn(async (_name: string, _text: string, _type?: string): Promise<DownloadOutcome> => ({ downloaded: true, path: null }));
  const ops = {
    collectBackup,
    restoreData,
    markBackupCreated: vi.fn(async (): Promise<OperationResult> => ({ ok: true })),
    backupRestore: restoreIntoData({ restoreData, currentData: () => current, collectBackup, downloadFile: download }),
  } as unknown as BackupOperations & { restoreData: ReturnType<typeof vi.fn>; markBackupCreated: ReturnType<typeof vi.fn> };
  return { ops, download, ...backupContext(ops, () => current, { native: false, download }) };
}

describe('downloadBackup', () => {
  it('downloads the Workspace with its ordinary notes under the UTC date, then records it', async () => {
    const { api, engine, context, line } = await desktop(
      [entry('Notes/a.md'), entry('Daily/2024/05/2024-05-01.md')],
      { 'Notes/a.md': 'alpha' },
    );
    const onDisk = workspace({ dailyNotes: { '2024-05-01': 'the day' }, workspace: { name: 'Mine', storageMode: 'native' } });
    api.loadSnapshot.mockResolvedValue(snapshot({ data: onDisk }));
    await downloadBackup(context);
    // 23:30 UTC on 1 May is already 2 May east of Greenwich; the name keeps the UTC date.
    const [name, text, type] = vi.mocked(context.download).mock.calls[0];
    expect([name, type]).toEqual(['harrowmere-backup-2024-05-01.json', 'application/json']);
    const backup = parseBackup(text);
    expect(backup.files).toEqual({ 'Notes/a.md': 'alpha' });
    expect(backup.data).toEqual(onDisk);
    expect(api.readFile).toHaveBeenCalledTimes(1);
    expect(line).toEqual({ text: `Backup downloaded. ${drawingsNotCarried}`, error: false });
    expect(engine.getSnapshot().lastBackupAt).not.toBeNull();
  });

  it('leaves out the notes whose names a backup cannot hold and names them', async () => {
    const { context, line, engine } = await desktop([entry('Notes/a.md'), entry('Notes/10:30 call.md')]);
    await downloadBackup(context);
    const backup = parseBackup(vi.mocked(context.download).mock.calls[0][1]);
    expect(Object.keys(backup.files!)).toEqual(['Notes/a.md']);
    expect(line.error).toBe(true);
    expect(line.text).toBe(`Backup downloaded. Left out: Notes/10:30 call.md (a backup cannot hold its name). Copy the Workspace folder to keep it. Drawings are not part of a backup either.`);
    expect(engine.getSnapshot().lastBackupAt).not.toBeNull();
  });

  it('is made from the disk as it is now, not from what the page last read', async () => {
    const { api, context } = await desktop([entry('Notes/a.md')], { 'Notes/b.md': 'made outside' });
    // Another program changed a Daily note, made a new one and a new note after the page read them.
    const onDisk = workspace({ dailyNotes: { '2024-05-01': 'changed outside', '2024-05-03': 'new outside' } });
    api.loadSnapshot.mockResolvedValue(snapshot({ data: onDisk }));
    api.listFiles.mockResolvedValue([entry('Notes/a.md'), entry('Notes/b.md'), entry('Daily/2024/05/2024-05-03.md')]);
    await downloadBackup(context);
    const backup = parseBackup(vi.mocked(context.download).mock.calls[0][1]);
    expect(backup.data.dailyNotes).toEqual(onDisk.dailyNotes);
    expect(backup.files).toEqual({ 'Notes/a.md': 'text of Notes/a.md', 'Notes/b.md': 'made outside' });
  });

  it('saves the open editors first and names the text that could not be saved', async () => {
    const { api, engine, context, line } = await desktop();
    const order: string[] = [];
    engine.operations.registerFlush('tabs', async () => {
      order.push('flush');
      return { ok: false, error: 'Resolve the external conflict in Notes/a.md before continuing.' };
    });
    engine.operations.registerUnsavedCheck('tabs', () => [{ key: 'Notes/a.md', path: 'Notes/a.md', title: 'a', content: 'typed', blocked: true }]);
    api.listFiles.mockImplementation(async () => (order.push('list'), []));
    api.loadSnapshot.mockImplementation(async () => (order.push('snapshot'), snapshot()));
    await downloadBackup(context);
    expect(order).toEqual(['flush', 'list', 'snapshot']);
    expect(context.download).toHaveBeenCalledTimes(1);
    expect(line).toEqual({ text: `Backup downloaded. It holds the notes as saved on disk, without the unsaved text of a. ${drawingsNotCarried}`, error: true });
  });

  it('tells a Workspace whose notes alone pass the limit before reading any of them', async () => {
    const { api, context, line, engine } = await desktop();
    api.listFiles.mockResolvedValue([entry('Notes/a.md', backupSizeLimit / 2), entry('Daily/2024/05/2024-05-01.md', backupSizeLimit / 2 + 1)]);
    await downloadBackup(context);
    expect(commandLog(api)).toEqual(['listFiles']);
    expect(context.download).not.toHaveBeenCalled();
    expect(engine.getSnapshot().lastBackupAt).toBeNull();
    expect(line.error).toBe(true);
    expect(line.text).toMatch(/^Backup not downloaded: the Workspace's notes alone come to 100\.0 MB, and backups larger than 100 MB cannot be restored\. Copy the Workspace folder instead/);
  });

  it('offers a backup up to 100 MB and refuses one byte more, suggesting a copy of the folder', { timeout: 120_000 }, async () => {
    const empty = await desktop([entry('Notes/big.md')], { 'Notes/big.md': '' });
    await downloadBackup(empty.context);
    const overhead = new TextEncoder().encode(vi.mocked(empty.context.download).mock.calls[0][1]).length;

    for (const [extra, downloaded] of [
      [0, true],
      [1, false],
    ] as const) {
      // The note grew after it was listed: the size of the text made decides.
      const filler = 'x'.repeat(backupSizeLimit - overhead + extra);
      const { context, line, engine } = await desktop([entry('Notes/big.md')], { 'Notes/big.md': filler });
      await downloadBackup(context);
      expect(vi.mocked(context.download).mock.calls.length).toBe(downloaded ? 1 : 0);
      expect(engine.getSnapshot().lastBackupAt === null).toBe(!downloaded);
      if (!downloaded) {
        expect(line.error).toBe(true);
        expect(line.text).toMatch(/^Backup not downloaded: it would be 100\.0 MB, and backups larger than 100 MB cannot be restored\. Copy the Workspace folder instead/);
      }
    }
  });

  it.each([
    ['a failed download', { downloaded: false as const, error: 'No space left on device (os error 28)' }, { text: 'Backup could not be created. No space left on device (os error 28)', error: true }],
    ['a dismissed share sheet', { downloaded: false as const, error: null }, { text: 'earlier', error: false }],
  ])('%s is not recorded as a backup', async (_case, outcome, shown) => {
    const { context, line, engine } = await desktop();
    line.text = 'earlier';
    context.download = vi.fn(async () => outcome);
    await downloadBackup(context);
    expect(line).toEqual(shown);
    expect(engine.getSnapshot().lastBackupAt).toBeNull();
  });

  it('leaves out each note it cannot read, Daily notes too, and names it with why', async () => {
    // Listed as the native side lists them; the snapshot's data lacks the Daily notes it could not decode.
    const listed = ['Daily/2024/05/2024-05-03.md', 'Daily/2024/05/2024-05-04.md', 'Notes/a.md', 'Notes/gone.md', 'Notes/latin.md', 'Notes/locked.md'];
    const { api, context, line, engine } = await desktop(listed.map((path) => entry(path)));
    const refusals: Record<string, Refusal> = {
      'Daily/2024/05/2024-05-03.md': new Refusal('File encoding is unknown or invalid. Original bytes were left untouched.', 'invalid-data'),
      'Notes/latin.md': new Refusal('File encoding is unknown or invalid. Original bytes were left untouched.', 'invalid-data'),
      'Notes/locked.md': new Refusal('Permission denied (os error 13)', 'permission-denied'),
      // Removed by another program after it was listed: no longer part of the Workspace.
      'Notes/gone.md': new Refusal('The note file does not exist.', 'not-found'),
    };
    const read = api.readFile.getMockImplementation()!;
    api.readFile.mockImplementation(async (path: string) => {
      if (refusals[path]) throw refusals[path];
      return read(path);
    });
    await downloadBackup(context);
    const backup = parseBackup(vi.mocked(context.download).mock.calls[0][1]);
    expect(backup.files).toEqual({ 'Notes/a.md': 'text of Notes/a.md' });
    // Readable now, though the snapshot had not read it: it goes in with the Daily notes.
    expect(backup.data.dailyNotes['2024-05-04']).toBe('text of Daily/2024/05/2024-05-04.md');
    expect('2024-05-03' in backup.data.dailyNotes).toBe(false);
    expect(line).toEqual({
      text:
        'Backup downloaded. Left out: Daily/2024/05/2024-05-03.md (its bytes are not UTF-8 or UTF-16 text); ' +
        'Notes/latin.md (its bytes are not UTF-8 or UTF-16 text); Notes/locked.md (it could not be read: Permission denied (os error 13)). ' +
        'Copy the Workspace folder to keep them. Drawings are not part of a backup either.',
      error: true,
    });
    expect(engine.getSnapshot().lastBackupAt).not.toBeNull();
  });

  it('names three notes left out and counts the rest', async () => {
    const paths = ['a', 'b', 'c', 'd', 'e'].map((name) => `Notes/${name}.md`);
    const { api, context, line } = await desktop(paths.map((path) => entry(path)));
    api.readFile.mockRejectedValue(new Refusal('File encoding is unknown or invalid. Original bytes were left untouched.', 'invalid-data'));
    await downloadBackup(context);
    expect(parseBackup(vi.mocked(context.download).mock.calls[0][1]).files).toEqual({});
    expect(line.text).toMatch(/^Backup downloaded\. Left out: Notes\/a\.md \([^)]*\); Notes\/b\.md \([^)]*\); Notes\/c\.md \([^)]*\); and 2 more notes\. Copy the Workspace folder to keep them\./);
  });

  it.each([
    [
      'a Board file that cannot be read',
      'loadSnapshot',
      new Refusal('The Board file .harrowmere/board.json cannot be read: Board data is invalid.', 'invalid-data'),
      'Backup could not be created. The Board file .harrowmere/board.json cannot be read: Board data is invalid.',
    ],
    ['an error object', 'readFile', new Error('Workspace state is unavailable.'), 'Workspace state is unavailable.'],
  ] as const)('%s stops the backup', async (_case, command, failure, text) => {
    const { api, context, line } = await desktop([entry('Notes/a.md')]);
    api[command].mockRejectedValue(failure);
    await downloadBackup(context);
    expect(context.download).not.toHaveBeenCalled();
    expect(line).toEqual({ text, error: true });
  });

  it('browser mode carries no files and reports a timestamp that could not be saved', async () => {
    const { ops, context, line } = browser(workspace());
    ops.markBackupCreated.mockResolvedValue({ ok: false, error: 'Browser storage operation failed.' });
    await downloadBackup(context);
    expect(parseBackup(vi.mocked(context.download).mock.calls[0][1]).files).toBeUndefined();
    expect(line).toEqual({ text: 'Backup downloaded, but its timestamp was not saved: Browser storage operation failed.', error: true });
  });

  it('browser mode says drawings stay behind only where there are some', async () => {
    const { context, line } = browser(workspace(), { ok: true }, true);
    await downloadBackup(context);
    expect(line).toEqual({ text: 'Backup downloaded. Drawings are not part of a backup; they stay in this browser.', error: false });
  });
});

describe('importBackupFile: checks before anything changes', () => {
  it.each([
    ['exactly 100 MB is read', 'not json', backupSizeLimit, 'This file is not valid JSON.', true],
    ['one byte more is refused unread', 'not json', backupSizeLimit + 1, 'Backup files must be 100 MB or smaller.', false],
    ['a file of another form', '{"format":"other"}', undefined, 'This is not a valid Harrowmere backup.', true],
  ])('%s', async (_case, text, size, message, read) => {
    const { api, context, line } = await desktop();
    const file = chosenFile(text, size);
    await importBackupFile(context, file, 'replace');
    expect(file.text).toHaveBeenCalledTimes(read ? 1 : 0);
    expect(line).toEqual({ text: message, error: true });
    expect(commandLog(api)).toEqual([]);
  });

  it('browser mode refuses a desktop backup', async () => {
    const { ops, context, line } = browser(workspace());
    answerQuestions(true);
    await importBackupFile(context, chosenFile(backupOf(workspace(), { 'Notes/a.md': 'a' })), 'replace');
    expect(ops.restoreData).not.toHaveBeenCalled();
    expect(line).toEqual({ text: 'This backup contains native Workspace files. Restore it in the Harrowmere desktop app.', error: true });
  });
});

describe('importBackupFile: desktop merge', () => {
  const data = workspace({ dailyNotes: { '2024-04-02': 'backup day' }, tasks: [task('t1')] });

  it('with conflicts asks previews together and waits for a rule, clearing the message line', async () => {
    const { api, context, line, pending } = await desktop();
    line.text = 'earlier';
    api.previewMigration.mockResolvedValue({ conflictCount: 2, noteConflicts: ['2024-04-02'], boardConflict: true, alreadyCompleted: false });
    api.previewFileImport.mockResolvedValue({ conflictCount: 1, conflicts: ['Notes/a.md'] });
    await importBackupFile(context, chosenFile(backupOf(data, { 'Notes/a.md': 'a' })), 'merge');
    expect(commandLog(api)).toEqual(['previewMigration', 'previewFileImport']);
    expect(pending.value?.conflicts).toEqual({ count: 3, noteDates: ['2024-04-02', 'Notes/a.md'], taskIds: ['native-board'] });
    expect(line.text).toBeNull();
  });

  it.each([
    [false, 0, 'Backup imported into the Workspace. No conflicts were found.'],
    [true, 0, 'This backup was already imported.'],
    // Its data was in already, but notes added to the backup since came in with it.
    [true, 1, 'Backup imported into the Workspace. No conflicts were found.'],
  ])('without conflicts migrates, then imports the notes (already imported: %s, notes brought in: %s)', async (alreadyCompleted, imported, text) => {
    const { api, context, line } = await desktop();
    api.migrate.mockResolvedValue({ importedNotes: 0, skippedNotes: 0, copiedNotes: 0, boardAction: 'none', alreadyCompleted });
    api.importFileBundle.mockResolvedValue({ imported, skipped: 0, copied: 0 });
    await importBackupFile(context, chosenFile(backupOf(data)), 'merge');
    expect(commandLog(api)).toEqual(['previewMigration', 'previewFileImport', 'migrate', ...reload, 'importFileBundle', ...reload]);
    expect(api.previewFileImport).toHaveBeenCalledWith({});
    expect(api.migrate).toHaveBeenCalledWith(data, 'current');
    expect(api.importFileBundle).toHaveBeenCalledWith({}, 'current', false);
    expect(line).toEqual({ text, error: false });
  });

  it('a file import refused after the migration says what was merged and why the rest was not', async () => {
    const { api, context, line } = await desktop();
    api.importFileBundle.mockRejectedValue(new Refusal('Path contains characters that are not allowed.', 'invalid-input'));
    await importBackupFile(context, chosenFile(backupOf(data, { 'Notes/a.md': 'a' })), 'merge');
    expect(api.migrate).toHaveBeenCalled();
    expect(line).toEqual({ text: partialMergeText('Path contains characters that are not allowed.'), error: true });
  });

  it('a merge whose migration is already done offers only the note conflicts', async () => {
    const { api, context, line, pending } = await desktop();
    api.previewMigration.mockResolvedValue({ conflictCount: 2, noteConflicts: ['2024-04-02'], boardConflict: true, alreadyCompleted: true });
    api.migrate.mockResolvedValue({ importedNotes: 0, skippedNotes: 0, copiedNotes: 0, boardAction: 'already-complete', alreadyCompleted: true });
    await importBackupFile(context, chosenFile(backupOf(data)), 'merge');
    expect(pending.value).toBeNull();
    expect(line).toEqual({ text: 'This backup was already imported.', error: false });
  });
});

describe('importBackupFile: desktop replace', () => {
  const data = workspace({ dailyNotes: { '2024-04-02': 'backup day' }, workspace: { name: 'Restored', storageMode: 'browser' } });

  it('Cancel reads nothing from and writes nothing to the Workspace', async () => {
    const { api, context, line } = await desktop();
    const { asked } = answerQuestions(false);
    await importBackupFile(context, chosenFile(backupOf(data)), 'replace');
    expect(asked).toEqual([replaceQuestion]);
    expect(commandLog(api)).toEqual([]);
    expect(line.text).toBeNull();
  });

  it('previews the notes, restores on the queue, then replaces the notes', async () => {
    const { api, engine, context, line } = await desktop();
    const current = engine.getSnapshot().data;
    api.loadSnapshot.mockResolvedValue(snapshot({ data }));
    answerQuestions(true);
    await importBackupFile(context, chosenFile(backupOf(data, { 'Notes/a.md': 'a' })), 'replace');
    expect(commandLog(api)).toEqual(['previewFileImport', 'replaceSnapshot', ...reload, 'importFileBundle', ...reload]);
    const restored = api.replaceSnapshot.mock.calls[0][0] as WorkspaceData;
    expect(restored.dailyNotes).toEqual(data.dailyNotes);
    expect(restored.migration).toEqual(current.migration);
    expect(restored.workspace).toEqual({ name: 'Restored', storageMode: 'native' });
    expect(api.importFileBundle).toHaveBeenCalledWith({ 'Notes/a.md': 'a' }, 'imported', true);
    expect(line).toEqual({ text: 'Backup restored.', error: false });
  });

  it('a browser backup without notes replaces with an empty bundle', async () => {
    const { api, context } = await desktop();
    answerQuestions(true);
    await importBackupFile(context, chosenFile(backupOf(data)), 'replace');
    expect(api.previewFileImport).toHaveBeenCalledWith({}, 'imported');
    expect(api.importFileBundle).toHaveBeenCalledWith({}, 'imported', true);
  });

  it.each([
    ['a refused preview writes nothing and says why', 'previewFileImport', 'The backup note "a.md/b.md" cannot be restored.', ['previewFileImport'], 'Backup restore failed. The backup note "a.md/b.md" cannot be restored.'],
    ['a failed restore stops before the notes and shows its error', 'replaceSnapshot', 'Board data is invalid.', ['previewFileImport', 'replaceSnapshot'], 'Board data is invalid.'],
    ['a failed note import after the restore says what was replaced', 'importFileBundle', 'disk full', ['previewFileImport', 'replaceSnapshot', 'loadSnapshot', 'listFiles', 'listDirectories', 'importFileBundle', 'loadSnapshot', 'listFiles', 'listDirectories'], partialRestoreText('disk full')],
  ])('%s', async (_case, failing, refusal, commands, text) => {
    const { api, context, line } = await desktop();
    (api[failing as keyof typeof api] as ReturnType<typeof vi.fn>).mockRejectedValue(new Refusal(refusal));
    answerQuestions(true);
    await importBackupFile(context, chosenFile(backupOf(data, { 'Notes/a.md': 'a' })), 'replace');
    expect(commandLog(api)).toEqual(commands);
    expect(line).toEqual({ text, error: true });
  });
});

describe('importBackupFile: browser mode', () => {
  const current = workspace({ dailyNotes: { '2024-04-02': 'mine' }, tasks: [task('t1')] });

  it('a merge with conflicts waits for a rule; one without restores the merged data', async () => {
    const conflicting = browser(current);
    await importBackupFile(conflicting.context, chosenFile(backupOf(workspace({ dailyNotes: { '2024-04-02': 'theirs' } }))), 'merge');
    expect(conflicting.pending.value?.conflicts).toEqual({ count: 1, noteDates: ['2024-04-02'], taskIds: [] });
    expect(conflicting.ops.restoreData).not.toHaveBeenCalled();

    const clean = browser(current);
    await importBackupFile(clean.context, chosenFile(backupOf(workspace({ dailyNotes: { '2024-04-03': 'new' } }))), 'merge');
    const merged = clean.ops.restoreData.mock.calls[0][0] as WorkspaceData;
    expect(merged.dailyNotes).toEqual({ '2024-04-03': 'new', '2024-04-02': 'mine' });
    expect(clean.line).toEqual({ text: 'Backup merged. No conflicts were found.', error: false });
  });

  it('a failed restore shows its error', async () => {
    const { context, line } = browser(current, { ok: false, error: 'IndexedDB storage is not available.' });
    answerQuestions(true);
    await importBackupFile(context, chosenFile(backupOf(workspace())), 'replace');
    expect(line).toEqual({ text: 'IndexedDB storage is not available.', error: true });
  });

  it('a replace first downloads the data as it is, and says so when it asks and when it answers', async () => {
    const { ops, download, context, line } = browser(current);
    const { asked } = answerQuestions(true);
    await importBackupFile(context, chosenFile(backupOf(workspace({ dailyNotes: { '2024-04-03': 'theirs' } }))), 'replace');
    const kept = 'harrowmere-backup-before-restore-2024-05-01.json';
    expect(asked).toEqual([replaceQuestionKeeping(kept)]);
    const [name, text, type] = download.mock.calls[0];
    expect([name, type]).toEqual([kept, 'application/json']);
    // What it replaced comes back from the download as any backup does.
    expect(parseBackup(text).data).toEqual(current);
    expect(download.mock.invocationCallOrder[0]).toBeLessThan(ops.restoreData.mock.invocationCallOrder[0]);
    expect(line).toEqual({ text: `Backup restored. The data it replaced was downloaded first as ${kept}.`, error: false });
  });

  it.each([
    ['a failed download', { downloaded: false as const, error: 'Downloads are blocked.' }, 'Backup not restored: the backup of the current data could not be downloaded, so nothing was replaced. Downloads are blocked.'],
    ['a dismissed share sheet', { downloaded: false as const, error: null }, 'Backup not restored: the backup of the current data was not saved, so nothing was replaced.'],
  ])('%s of the data as it is stops the replace before it writes', async (_case, outcome, text) => {
    const { ops, download, context, line } = browser(current);
    download.mockResolvedValue(outcome);
    answerQuestions(true);
    await importBackupFile(context, chosenFile(backupOf(workspace())), 'replace');
    expect(ops.restoreData).not.toHaveBeenCalled();
    expect(line).toEqual({ text, error: true });
  });

  it('Cancel downloads nothing and replaces nothing', async () => {
    const { ops, download, context } = browser(current);
    answerQuestions(false);
    await importBackupFile(context, chosenFile(backupOf(workspace())), 'replace');
    expect(download).not.toHaveBeenCalled();
    expect(ops.restoreData).not.toHaveBeenCalled();
  });
});

describe('resolveBackupMerge', () => {
  const backup: BackupFile = createBackup(workspace({ tasks: [task('t1', { title: 'theirs' })] }), new Date(), { 'Notes/a.md': 'a' });
  const conflicts = { count: 2, noteDates: ['Notes/a.md'], taskIds: ['native-board'] };

  it.each([
    ['current', 'current'],
    ['backup', 'imported'],
    ['both', 'both'],
  ] as const)('desktop: the rule %s goes to both commands as %s', async (rule, choice) => {
    const { api, context, line, pending } = await desktop();
    pending.value = { backup, conflicts };
    await resolveBackupMerge(context, pending.value, rule);
    expect(commandLog(api)).toEqual(['migrate', ...reload, 'importFileBundle', ...reload]);
    expect(api.migrate).toHaveBeenCalledWith(backup.data, choice);
    expect(api.importFileBundle).toHaveBeenCalledWith({ 'Notes/a.md': 'a' }, choice, false);
    expect(pending.value).toBeNull();
    expect(line).toEqual({ text: 'Backup imported with 2 conflicts resolved.', error: false });
  });

  it('desktop: a failure keeps the pending merge for another rule', async () => {
    const { api, context, line, pending } = await desktop();
    pending.value = { backup, conflicts: { ...conflicts, count: 1 } };
    api.importFileBundle.mockRejectedValue(new Refusal('disk full', 'os'));
    await resolveBackupMerge(context, pending.value, 'both');
    expect(pending.value).not.toBeNull();
    expect(line).toEqual({ text: partialMergeText('disk full'), error: true });
  });

  it('browser mode restores the merge by the rule and clears the merge only when that worked', async () => {
    const current = workspace({ tasks: [task('t1', { title: 'mine' })] });
    const done = browser(current);
    done.pending.value = { backup, conflicts: { count: 1, noteDates: [], taskIds: ['t1'] } };
    await resolveBackupMerge(done.context, done.pending.value, 'backup');
    expect((done.ops.restoreData.mock.calls[0][0] as WorkspaceData).tasks.map((t) => t.title)).toEqual(['theirs']);
    expect(done.pending.value).toBeNull();
    expect(done.line).toEqual({
      text: 'Backup merged with 1 conflict resolved. The data it replaced was downloaded first as harrowmere-backup-before-merge-2024-05-01.json.',
      error: false,
    });

    const failed = browser(current, { ok: false, error: 'Browser storage operation failed.' });
    failed.pending.value = { backup, conflicts: { count: 1, noteDates: [], taskIds: ['t1'] } };
    await resolveBackupMerge(failed.context, failed.pending.value, 'backup');
    expect(failed.pending.value).not.toBeNull();
    expect(failed.line).toEqual({ text: 'Browser storage operation failed.', error: true });
  });
});

describe('browser mode: a merge downloads the data as it is only when it replaces some of it', () => {
  const current = workspace({ dailyNotes: { '2024-04-02': 'mine' }, tasks: [task('t1', { title: 'mine' })] });
  const backup = createBackup(workspace({ dailyNotes: { '2024-04-02': 'theirs' }, tasks: [task('t1', { title: 'theirs' })] }));
  const conflicts = { count: 2, noteDates: ['2024-04-02'], taskIds: ['t1'] };

  it.each([
    ['current', false],
    ['both', false],
    ['backup', true],
  ] as const)('rule %s: downloads first: %s', async (rule, keeps) => {
    const { ops, download, context, line, pending } = browser(current);
    pending.value = { backup, conflicts };
    await resolveBackupMerge(context, pending.value, rule);
    expect(download.mock.calls.map(([name]) => name)).toEqual(keeps ? ['harrowmere-backup-before-merge-2024-05-01.json'] : []);
    if (keeps) expect(parseBackup(download.mock.calls[0][1]).data).toEqual(current);
    expect(ops.restoreData).toHaveBeenCalledTimes(1);
    expect(line.text?.endsWith('downloaded first as harrowmere-backup-before-merge-2024-05-01.json.')).toBe(keeps);
  });

  it('a download that fails keeps the merge pending and writes nothing', async () => {
    const { ops, download, context, line, pending } = browser(current);
    download.mockResolvedValue({ downloaded: false, error: 'Downloads are blocked.' });
    pending.value = { backup, conflicts };
    await resolveBackupMerge(context, pending.value, 'backup');
    expect(ops.restoreData).not.toHaveBeenCalled();
    expect(pending.value).not.toBeNull();
    expect(line).toEqual({ text: 'Backup not merged: the backup of the current data could not be downloaded, so nothing was replaced. Downloads are blocked.', error: true });
  });
});

describe('importBrowserData', () => {
  const found = workspace({ dailyNotes: { '2024-01-01': 'old' } });

  function withBrowserData(
    context: ReturnType<typeof backupContext>['context'],
    preview: { conflictCount: number; noteConflicts: string[]; boardConflict: boolean },
    alreadyCompleted = false,
  ) {
    context.ops = {
      ...context.ops,
      importExistingBrowserData: vi.fn(async () => ({ source: found, preview: { ...preview, alreadyCompleted } })),
    };
  }

  it('found again after its conflicts were settled: says so and writes nothing', async () => {
    const { api, context, line, pending } = await desktop();
    withBrowserData(context, { conflictCount: 2, noteConflicts: ['2024-01-01'], boardConflict: true }, true);
    await importBrowserData(context);
    expect(pending.value).toBeNull();
    expect(commandLog(api)).toEqual([]);
    expect(line).toEqual({ text: 'This browser data was already imported.', error: false });
  });

  it('a rule chosen for data another import finished meanwhile says it was already imported', async () => {
    const { api, context, line, pending } = await desktop();
    withBrowserData(context, { conflictCount: 1, noteConflicts: [], boardConflict: true });
    await importBrowserData(context);
    api.migrate.mockResolvedValue({ importedNotes: 0, skippedNotes: 0, copiedNotes: 0, boardAction: 'already-complete', alreadyCompleted: true });
    await resolveBackupMerge(context, pending.value, 'both');
    expect(line).toEqual({ text: 'This browser data was already imported.', error: false });
  });

  it('with conflicts waits for a rule, then imports with an empty bundle', async () => {
    const { api, context, line, pending } = await desktop();
    withBrowserData(context, { conflictCount: 1, noteConflicts: [], boardConflict: true });
    await importBrowserData(context);
    expect(pending.value?.backup).toMatchObject({ format: 'vexo-daily-backup', data: found });
    expect(pending.value?.backup.files).toBeUndefined();
    expect(pending.value?.conflicts).toEqual({ count: 1, noteDates: [], taskIds: ['native-board'] });
    expect(line).toEqual({ text: 'Browser data was found. Choose how to handle conflicts before importing.', error: false });
    expect(commandLog(api)).toEqual([]);

    await resolveBackupMerge(context, pending.value, 'current');
    expect(api.migrate).toHaveBeenCalledWith(found, 'current');
    expect(api.importFileBundle).toHaveBeenCalledWith({}, 'current', false);
    expect(line.text).toBe('Backup imported with 1 conflict resolved.');
  });

  it.each([
    [false, 'Browser data imported and verified. The original browser data was left untouched.'],
    [true, 'This browser data was already imported.'],
  ])('without conflicts migrates at once (already imported: %s)', async (alreadyCompleted, text) => {
    const { api, context, line } = await desktop();
    withBrowserData(context, { conflictCount: 0, noteConflicts: [], boardConflict: false });
    api.migrate.mockResolvedValue({ importedNotes: 1, skippedNotes: 0, copiedNotes: 0, boardAction: 'none', alreadyCompleted });
    await importBrowserData(context);
    expect(commandLog(api)).toEqual(['migrate', ...reload]);
    expect(line).toEqual({ text, error: false });
  });

  it.each([
    ['nothing found', new Error('No valid browser Workspace data was found in this desktop WebView. Import a downloaded JSON backup instead.'), 'No valid browser Workspace data was found in this desktop WebView. Import a downloaded JSON backup instead.'],
    ['a refused preview', new Refusal('Migration state is invalid.', 'invalid-data'), 'Browser data could not be imported. Migration state is invalid.'],
  ])('%s', async (_case, failure, text) => {
    const { context, line } = await desktop();
    context.ops = { ...context.ops, importExistingBrowserData: vi.fn(async () => Promise.reject(failure)) };
    await importBrowserData(context);
    expect(line).toEqual({ text, error: true });
  });
});
