// Shared by the Settings tests only: the dialog's store slice over a store engine driven by a
// fake command client, so the tests read the commands that really went out, in order.
import { vi } from 'vitest';
import { fakeApi, nativeEngine, settle, type FakeApi } from './fake-api';
import type { WorkspaceStoreEngine } from '../store/engine';
import type { BackupContext } from '../settings/backupHandlers';
import type { PendingBackupMerge, SettingsStore } from '../settings/types';

/** The dialog's store slice over the engine: the state of now and the engine's operations. */
export function storeProps(engine: WorkspaceStoreEngine): SettingsStore {
  const state = engine.getSnapshot();
  return {
    ...engine.operations,
    data: state.data,
    storageHealth: state.storageHealth,
    lastBackupAt: state.lastBackupAt,
    native: state.native,
    workspaceStatus: state.workspaceStatus,
    dailyConfig: state.dailyConfig,
    directories: state.directories,
    closeWaitsForTransfer: state.closeWaitsForTransfer,
  };
}

/** A started desktop store over a fake command client. */
export async function desktopStore(api: FakeApi = fakeApi(), now = new Date('2024-05-02T10:00:00.000Z')) {
  const engine = nativeEngine(api, { now: () => now });
  engine.start();
  await settle();
  api.loadSnapshot.mockClear();
  api.listFiles.mockClear();
  api.listDirectories.mockClear();
  return { api, engine, props: () => storeProps(engine) };
}

/** Every command the fake client received since the last clear, in the order they were sent. */
export function commandLog(api: FakeApi): string[] {
  const entries: [number, string][] = [];
  for (const [name, member] of Object.entries(api)) {
    if (typeof member !== 'function' || !('mock' in member)) continue;
    for (const order of (member as ReturnType<typeof vi.fn>).mock.invocationCallOrder) entries.push([order, name]);
  }
  return entries.sort((a, b) => a[0] - b[0]).map(([, name]) => name);
}

export function clearCommands(api: FakeApi): void {
  for (const member of Object.values(api)) {
    if (typeof member === 'function' && 'mock' in member) (member as ReturnType<typeof vi.fn>).mockClear();
  }
}

/** The message line as the handlers leave it. */
export function messageLine() {
  const line = { text: null as string | null, error: false };
  return {
    line,
    show: (text: string, error = false) => {
      line.text = text;
      line.error = error;
    },
    clear: () => {
      line.text = null;
      line.error = false;
    },
  };
}

export function backupContext(
  ops: BackupContext['ops'],
  currentData: BackupContext['currentData'],
  extra: Partial<BackupContext> & { native: boolean },
) {
  const message = messageLine();
  const pending = { value: null as PendingBackupMerge | null };
  const context: BackupContext = {
    ops,
    currentData,
    show: message.show,
    clearMessage: message.clear,
    setPending: (next) => {
      pending.value = next;
    },
    now: () => new Date('2024-05-01T23:30:00.000Z'),
    download: vi.fn(async () => ({ downloaded: true as const, path: '/home/u/Downloads/backup.json' })),
    ...extra,
  };
  return { context, line: message.line, pending };
}

/** Answers the next questions with OK (true) or Cancel (false), as the desktop message box does. */
export function answerQuestions(...answers: boolean[]) {
  const asked: string[] = [];
  const spy = vi.spyOn(window, 'confirm').mockImplementation((question?: string) => {
    asked.push(question ?? '');
    return Promise.resolve(answers.shift() ?? false) as unknown as boolean;
  });
  return { asked, spy };
}
