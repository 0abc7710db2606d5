import { Refusal } from '../records/refusal';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { WorkspaceCandidate } from '../records/types';
import { readyStatus } from '../test/fake-api';
import { answerQuestions, clearCommands, commandLog, desktopStore, messageLine } from '../test/settings-fixtures';
import {
  changeWorkspaceFromSettings,
  dailyLocationChanged,
  inspectTypedPathInSettings,
  openTypedPath,
  openWorkspaceFolder,
  saveDailyLocation,
  switchToDefaultWorkspace,
} from './workspaceHandlers';
import { nonEmptyFolderQuestion } from '../ui/confirmAction';

afterEach(() => vi.restoreAllMocks());

function candidate(extra: Partial<WorkspaceCandidate> = {}): WorkspaceCandidate {
  return {
    path: '/home/u/Notes',
    classification: 'empty-folder',
    exists: true,
    nonEmpty: false,
    validWorkspace: false,
    requiresConfirmation: false,
    message: 'This folder is empty. Harrowmere can initialize it.',
    ...extra,
  };
}

const nonEmpty = candidate({ classification: 'non-empty-unrelated', nonEmpty: true, requiresConfirmation: true, message: 'Has files.' });
const repository = candidate({ classification: 'development-repository', message: 'This folder is a development repository.' });

async function setup() {
  const { api, engine, props } = await desktopStore();
  const message = messageLine();
  message.show('earlier message');
  const fields = {
    show: message.show,
    setInspection: vi.fn(),
    setTypedPath: vi.fn(),
    resetName: vi.fn(),
    showActivePath: vi.fn(),
  };
  clearCommands(api);
  return { api, engine, ops: props(), line: message.line, fields };
}

describe('changeWorkspaceFromSettings', () => {
  it.each([
    ['a cancelled folder dialog', null, [], ['chooseFolder'], 'earlier message', false],
    ['a development repository', repository, [], ['chooseFolder', 'inspect'], 'This folder is a development repository.', true],
    ['a development repository without a message', { ...repository, message: null }, [], ['chooseFolder', 'inspect'], 'Development repositories cannot be used as note storage.', true],
    ['a non-empty folder answered Cancel', nonEmpty, [false], ['chooseFolder', 'inspect'], 'earlier message', false],
    ['a non-empty folder answered OK', nonEmpty, [true], ['chooseFolder', 'inspect', 'activate', 'loadSnapshot', 'listFiles', 'listDirectories'], 'Workspace changed. The previous Workspace remains intact.', false],
    ['an empty folder, asked nothing', candidate(), [], ['chooseFolder', 'inspect', 'activate', 'loadSnapshot', 'listFiles', 'listDirectories'], 'Workspace changed. The previous Workspace remains intact.', false],
  ])('%s', async (_case, chosen, answers, commands, text, error) => {
    const { api, ops, line, fields } = await setup();
    if (chosen) {
      api.chooseFolder.mockResolvedValue(chosen.path);
      api.inspect.mockResolvedValue(chosen);
    }
    const { asked } = answerQuestions(...answers);
    await changeWorkspaceFromSettings(ops, fields);
    expect(commandLog(api)).toEqual(commands);
    expect(line).toEqual({ text, error });
    expect(asked).toEqual(answers.length ? [nonEmptyFolderQuestion] : []);
    if (commands.includes('activate')) {
      expect(api.activate).toHaveBeenCalledWith('/home/u/Notes', true);
      expect(fields.resetName).toHaveBeenCalled();
    }
    if (chosen) expect(fields.setTypedPath).toHaveBeenCalledWith('/home/u/Notes');
    // A folder that was not opened leaves the field on the active Workspace.
    expect(fields.showActivePath).toHaveBeenCalledTimes(chosen && !commands.includes('activate') ? 1 : 0);
  });

  it.each([
    ['a command refusal shows the fixed text', new Refusal('Choose an absolute folder path.', 'invalid-input'), 'The Workspace could not be changed.'],
    ['an error object shows its message', new Error('Workspace switch stopped because the current note could not be saved: disk full'), 'Workspace switch stopped because the current note could not be saved: disk full'],
  ])('%s', async (_case, failure, text) => {
    const { api, ops, line, fields } = await setup();
    api.chooseFolder.mockRejectedValue(failure);
    await changeWorkspaceFromSettings(ops, fields);
    expect(line).toEqual({ text, error: true });
  });

  it('a failing flush of the open notes stops the switch before any command', async () => {
    const { api, engine, ops, line, fields } = await setup();
    engine.operations.registerFlush('workspace-tabs', async () => ({ ok: false, error: 'disk full' }));
    api.chooseFolder.mockResolvedValue('/home/u/Notes');
    await changeWorkspaceFromSettings(ops, fields);
    expect(api.activate).not.toHaveBeenCalled();
    expect(line).toEqual({ text: 'Workspace switch stopped because the current note could not be saved: disk full', error: true });
  });
});

describe('inspectTypedPathInSettings', () => {
  it('keeps the inspection and shows its message, red for a development repository', async () => {
    const { api, ops, line, fields } = await setup();
    api.inspect.mockResolvedValueOnce(candidate()).mockResolvedValueOnce(repository);
    await inspectTypedPathInSettings(ops, '  /home/u/Notes  ', fields);
    expect(api.inspect).toHaveBeenCalledWith('/home/u/Notes');
    expect(fields.setInspection).toHaveBeenLastCalledWith(candidate());
    expect(line).toEqual({ text: 'This folder is empty. Harrowmere can initialize it.', error: false });
    await inspectTypedPathInSettings(ops, '/src/repo', fields);
    expect(line).toEqual({ text: 'This folder is a development repository.', error: true });
  });

  it.each([
    ['a refused relative path', new Refusal('Choose an absolute folder path.', 'invalid-input'), 'The Workspace path could not be inspected.'],
    ['an error object', new Error('Workspace state is unavailable.'), 'Workspace state is unavailable.'],
  ])('%s clears the inspection and shows an error', async (_case, failure, text) => {
    const { api, ops, line, fields } = await setup();
    api.inspect.mockRejectedValue(failure);
    await inspectTypedPathInSettings(ops, 'Notes', fields);
    expect(fields.setInspection).toHaveBeenCalledWith(null);
    expect(line).toEqual({ text, error: true });
  });
});

describe('openTypedPath', () => {
  it('reuses the last inspection of the same path and asks before a non-empty folder', async () => {
    const { api, ops, line, fields } = await setup();
    answerQuestions(false, true);
    await openTypedPath(ops, ' /home/u/Notes ', nonEmpty, fields);
    expect(commandLog(api)).toEqual([]);
    expect(line.text).toBe('earlier message');

    await openTypedPath(ops, '/home/u/Notes', nonEmpty, fields);
    expect(api.inspect).not.toHaveBeenCalled();
    expect(api.activate).toHaveBeenCalledWith('/home/u/Notes', true);
    expect(fields.setTypedPath).toHaveBeenLastCalledWith('/home/u/Notes');
    expect(fields.setInspection).toHaveBeenLastCalledWith(null);
    expect(line).toEqual({ text: 'Workspace initialized. Existing unrelated files were left untouched.', error: false });
  });

  it('inspects a path that differs from the last inspection; an existing Workspace opens as it is', async () => {
    const { api, ops, line, fields } = await setup();
    api.inspect.mockResolvedValue(candidate({ path: '/home/u/Other', classification: 'valid-workspace', validWorkspace: true }));
    await openTypedPath(ops, '/home/u/Other', nonEmpty, fields);
    expect(api.inspect).toHaveBeenCalledWith('/home/u/Other');
    expect(line).toEqual({ text: 'Existing Harrowmere Workspace opened without reset or migration.', error: false });
  });

  it('forgets the inspection once an activation ran, which may have initialized the folder even when it failed', async () => {
    const { api, ops, line, fields } = await setup();
    api.activate.mockRejectedValueOnce('The selected Workspace is not writable. No Workspace was activated: disk full');
    const empty = candidate();
    await openTypedPath(ops, empty.path, empty, fields);
    expect(line).toEqual({ text: 'The Workspace could not be opened.', error: true });
    expect(fields.setInspection).toHaveBeenLastCalledWith(null);
  });

  it.each([
    ['a development repository', () => ({ inspect: repository }), 'This folder is a development repository.'],
    ['a status that is not ready', () => ({ status: { ...readyStatus, state: 'missing' as const, message: 'The folder is gone.' } }), 'The folder is gone.'],
    ['a status that is not ready, without a message', () => ({ status: { ...readyStatus, state: 'missing' as const } }), 'The Workspace could not be opened.'],
    ['a command refusal', () => ({ rejection: 'The selected path is not a folder.' }), 'The Workspace could not be opened.'],
  ])('%s shows an error', async (_case, make, text) => {
    const { api, ops, line, fields } = await setup();
    const { inspect, status, rejection } = make() as { inspect?: WorkspaceCandidate; status?: typeof readyStatus; rejection?: string };
    if (inspect) api.inspect.mockResolvedValue(inspect);
    if (status) api.activate.mockResolvedValue(status);
    if (rejection) api.inspect.mockRejectedValue(rejection);
    await openTypedPath(ops, '/x', null, fields);
    expect(line).toEqual({ text, error: true });
  });
});

describe('switchToDefaultWorkspace', () => {
  const elsewhere = { ...readyStatus, path: '/home/u/Other', isDefault: false };
  const needsConfirmation = { ...readyStatus, path: readyStatus.defaultPath, state: 'needs-confirmation' as const, message: 'This folder is not empty.' };

  it('asks nothing first while the default Workspace is active', async () => {
    const { api, ops, line, fields } = await setup();
    const { asked } = answerQuestions();
    await switchToDefaultWorkspace(ops, readyStatus, fields.show);
    expect(asked).toEqual([]);
    expect(api.returnToDefault).toHaveBeenCalledWith(false);
    expect(line).toEqual({ text: 'Default Workspace opened. The previous Workspace remains intact.', error: false });
  });

  it.each([
    ['Cancel to the switch question sends nothing', [false], [], 'earlier message', false],
    ['Cancel to the non-empty default folder sends one command', [true, false], [false], 'earlier message', false],
    ['OK to both opens the default folder', [true, true], [false, true], 'Default Workspace opened. The previous Workspace remains intact.', false],
  ])('%s', async (_case, answers, sent, text, error) => {
    const { api, ops, line, fields } = await setup();
    api.returnToDefault.mockResolvedValueOnce(needsConfirmation).mockResolvedValueOnce(readyStatus);
    const { asked } = answerQuestions(...answers);
    await switchToDefaultWorkspace(ops, elsewhere, fields.show);
    expect(asked.slice(0, answers.length)).toEqual(
      ['Switch to /home/u/Documents/Harrowmere? The current Workspace will not be moved or deleted.', 'This folder is not empty.'].slice(0, answers.length),
    );
    expect(api.returnToDefault.mock.calls.map(([allow]) => allow)).toEqual(sent);
    expect(line).toEqual({ text, error });
  });

  it.each([
    ['a default folder that stays unready', () => ({ state: 'config-error' as const, message: 'Workspace settings are invalid.' }), 'Workspace settings are invalid.'],
    ['a coded refusal, shown as it comes', () => 'WORKSPACE_OVERLAPS_APPLICATION|The Workspace overlaps the application.', 'WORKSPACE_OVERLAPS_APPLICATION|The Workspace overlaps the application.'],
  ])('%s', async (_case, make, text) => {
    const { api, ops, line, fields } = await setup();
    const answer = make();
    if (typeof answer === 'string') api.returnToDefault.mockRejectedValue(new Refusal(answer, 'other', 'WORKSPACE_OVERLAPS_APPLICATION'));
    else api.returnToDefault.mockResolvedValue({ ...readyStatus, ...answer });
    await switchToDefaultWorkspace(ops, readyStatus, fields.show);
    expect(line).toEqual({ text, error: true });
  });
});

describe('Open Workspace Folder', () => {
  it('shows nothing on success and the refusal as it comes', async () => {
    const { api, ops, line, fields } = await setup();
    await openWorkspaceFolder(ops, fields.show);
    expect(line.text).toBe('earlier message');
    api.openFolder.mockRejectedValue(new Refusal('No Workspace is active.'));
    await openWorkspaceFolder(ops, fields.show);
    expect(line).toEqual({ text: 'No Workspace is active.', error: true });
  });
});

describe('saveDailyLocation', () => {
  it.each([
    ['\\Journal\\2024\\', 'year-month', 'Journal/2024', 'Journal/2024/YYYY/MM/YYYY-MM-DD.md'],
    ['  /Daily/ ', 'flat', 'Daily', 'Daily/YYYY-MM-DD.md'],
    ['', 'year-month', '', 'Workspace root/YYYY/MM/YYYY-MM-DD.md'],
  ])('%j with %s saves %j after naming the location', async (field, layout, folder, where) => {
    const { api, ops, line, fields } = await setup();
    const { asked } = answerQuestions(true);
    await saveDailyLocation(ops, field, layout, fields.show);
    expect(asked).toEqual([`Daily notes will be read from and saved to ${where}. Existing Daily files are not moved. Continue?`]);
    expect(api.saveDailySettings).toHaveBeenCalledWith(folder, layout);
    expect(commandLog(api)).toEqual(['saveDailySettings', 'loadSnapshot', 'listFiles', 'listDirectories']);
    expect(line).toEqual({ text: 'Daily location saved. Existing files were not moved.', error: false });
  });

  it('Cancel sends nothing; a refusal shows as it comes', async () => {
    const { api, ops, line, fields } = await setup();
    answerQuestions(false, true);
    await saveDailyLocation(ops, 'Journal', 'flat', fields.show);
    expect(commandLog(api)).toEqual([]);
    expect(line.text).toBe('earlier message');
    api.saveDailySettings.mockRejectedValue('Daily folder is invalid: ../x');
    await saveDailyLocation(ops, '../x', 'flat', fields.show);
    expect(line).toEqual({ text: 'Daily folder is invalid: ../x', error: true });
  });

  it.each([
    ['/Daily/', 'year-month', false],
    ['Daily', 'flat', true],
    [' Journal ', 'year-month', true],
    ['', 'year-month', true],
  ])('the field %j with %s counts as a change: %s', (field, layout, changed) => {
    expect(dailyLocationChanged(field, layout, { folder: 'Daily', layout: 'year-month' })).toBe(changed);
  });
});
