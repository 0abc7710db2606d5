// The Notes view on the real store engine over the fake command client; the tests settle every
// command's promise themselves, so the order of saves and reads is under their control.
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { useMemo, useState, useSyncExternalStore } from 'react';
import { vi } from 'vitest';
import { NotesView, type NotesViewProps, type OpenRequest } from '../notes/NotesView';
import { removalGraceMs } from '../notes/removal-grace';
import { Refusal } from '../records/refusal';
import type { WorkspaceStoreEngine } from '../store/engine';
import type { WorkspaceStore } from '../store/types';
import { defaultNotePage } from '../styles/skins';
import { fakeApi, nativeEngine, type FakeApi } from './fake-api';

export interface Controls {
  open(path: string): Promise<void>;
  newDraft(): Promise<void>;
  store(): WorkspaceStore;
}

/** What the mounted view's root can be asked to do; set by each render. */
export let controls: Controls;

export function Harness({ engine, extra }: { engine: WorkspaceStoreEngine; extra: Partial<NotesViewProps> }) {
  const state = useSyncExternalStore(engine.subscribe, engine.getSnapshot);
  const store = useMemo(() => ({ ...state, ...engine.operations }), [state, engine]);
  const [openRequest, setOpenRequest] = useState<OpenRequest | null>(null);
  const [draft, setDraft] = useState(0);
  controls = {
    open: async (path) => {
      await act(async () => setOpenRequest((previous) => ({ path, id: (previous?.id ?? 0) + 1 })));
      await flush();
    },
    newDraft: async () => {
      await act(async () => setDraft((n) => n + 1));
      await flush();
    },
    store: () => store,
  };
  return (
    <NotesView
      store={store}
      focusMode={false}
      onFocusModeChange={() => undefined}
      openRequest={openRequest}
      onOpenRequestHandled={(id) => setOpenRequest((current) => (current?.id === id ? null : current))}
      newDraftRequest={draft || undefined}
      onNewDraftHandled={(value) => setDraft((current) => (current === value ? 0 : current))}
      cycleTabRequest={null}
      onCloseTabHandled={() => undefined}
      onCycleTabHandled={() => undefined}
      calendarVisible
      onToggleCalendar={() => undefined}
      notePage={defaultNotePage()}
      sidebarHidden={false}
      {...extra}
    />
  );
}

export async function flush() {
  await act(async () => {
    for (let i = 0; i < 40; i += 1) await Promise.resolve();
  });
}

export async function elapse(ms: number) {
  await act(async () => {
    vi.advanceTimersByTime(ms);
  });
  await flush();
}

/** The view on the real store engine over `api`, once it has opened today's note. */
export async function mountNotesView(api: FakeApi, extra: Partial<NotesViewProps> = {}): Promise<WorkspaceStoreEngine> {
  const engine = nativeEngine(api);
  engine.start();
  await flush();
  render(<Harness engine={engine} extra={extra} />);
  await flush();
  return engine;
}

export function editor() {
  return document.querySelector('textarea.note-input') as HTMLTextAreaElement;
}

export function type(text: string) {
  fireEvent.change(editor(), { target: { value: text } });
}

export function tabNames() {
  return within(screen.getByRole('tablist')).getAllByRole('tab').map((tab) => tab.textContent);
}

export function noteFile(relativePath: string, content: string, extra: Record<string, unknown> = {}) {
  return { relativePath, content, revision: `rev:${content}`, encoding: 'utf-8', writableAsUtf8: true, modifiedAtMs: null, ...extra };
}

/** Fake timers from 2 May 2024, 10:00, and a command client with no Daily notes and a text for every other note. */
export function startNotesTest(): FakeApi {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date', 'requestAnimationFrame', 'cancelAnimationFrame'] });
  vi.setSystemTime(new Date(2024, 4, 2, 10, 0));
  const api = fakeApi();
  api.readDaily.mockImplementation(async (date: string) => ({
    date,
    relativePath: `Daily/${date.slice(0, 4)}/${date.slice(5, 7)}/${date}.md`,
    content: '',
    exists: false,
    revision: null,
    encoding: 'utf-8',
    writableAsUtf8: true,
    modifiedAtMs: null,
  }));
  api.readFile.mockImplementation(async (path: string) => noteFile(path, `text of ${path}`));
  return api;
}

/**
 * `path` is removed outside for good: from now on its reads find nothing there, and the removal
 * reported now is taken once its grace has passed. Other notes read as before.
 */
export async function removeForGood(api: FakeApi, path: string) {
  const before = api.readFile.getMockImplementation()!;
  api.readFile.mockImplementation(async (read: string) => {
    if (read === path) throw new Refusal('No such file or directory (os error 2)', 'not-found');
    return before(read);
  });
  await act(async () => api.emit({ kind: 'removed', relativePath: path }));
  await elapse(removalGraceMs);
}
