// One keystroke through the whole Notes view (tab state, undo step, marks, tasks panel) in
// today's Daily note, against the bare text area of editor-typing.tsx. The command client answers
// at once, so mounting the view opens the note as the program does.
import { useMemo, useSyncExternalStore } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import type { NativeApi } from '../../src/native-api/types';
import { NotesView } from '../../src/notes/NotesView';
import { localDateKey } from '../../src/paths/calendar-dates';
import type { WorkspaceStoreEngine } from '../../src/store/engine';
import { defaultNotePage } from '../../src/styles/skins';
import { keystrokeBenchmark, typeLetter } from './editor-typing';
import type { PageBenchmark } from './harness';
import { makeNote } from './editor-fixtures';
import { benchEngine, benchSnapshot, benchStatus } from './engine';

const noop = () => undefined;

/** A command client over one Workspace whose Daily note of today holds `text`; saves succeed. */
export function notesApi(text: string): NativeApi {
  const date = localDateKey();
  const path = `Daily/${date.slice(0, 4)}/${date.slice(5, 7)}/${date}.md`;
  let revision = 1;
  const saved = () => ({ relativePath: path, revision: `r${++revision}`, recoveryPath: null, deleted: false });
  const answers: Record<string, (...args: never[]) => unknown> = {
    bootstrap: () => benchStatus,
    loadSnapshot: () => benchSnapshot(),
    listFiles: () => [],
    listDirectories: () => [],
    readDaily: () => ({ date, relativePath: path, content: text, exists: true, revision: 'r1', encoding: 'utf-8', writableAsUtf8: true, modifiedAtMs: 1 }),
    readFile: () => ({ relativePath: path, content: text, revision: 'r1', encoding: 'utf-8', writableAsUtf8: true, modifiedAtMs: 1 }),
    readInk: () => null,
    saveDaily: saved,
    saveFile: saved,
    saveInk: () => ({ relativePath: '', revision: null, recoveryPath: null, deleted: false }),
    saveBoard: () => undefined,
    onChange: () => async () => undefined,
    onUnsavedTextKept: () => async () => undefined,
  };
  return new Proxy({} as NativeApi, {
    get: (_target, name: string) => async (...args: never[]) => {
      if (!(name in answers)) throw new Error(`the Notes benchmark does not answer ${name}`);
      return answers[name](...args);
    },
  });
}

function View({ engine }: { engine: WorkspaceStoreEngine }) {
  const state = useSyncExternalStore(engine.subscribe, engine.getSnapshot);
  const store = useMemo(() => ({ ...state, ...engine.operations }), [state, engine]);
  return (
    <NotesView
      store={store}
      focusMode={false}
      onFocusModeChange={noop}
      openRequest={null}
      onOpenRequestHandled={noop}
      cycleTabRequest={null}
      onNewDraftHandled={noop}
      onCloseTabHandled={noop}
      onCycleTabHandled={noop}
      calendarVisible={false}
      onToggleCalendar={noop}
      notePage={defaultNotePage()}
      sidebarHidden={false}
    />
  );
}

function until(what: string, check: () => boolean, ms = 20_000): Promise<void> {
  return new Promise((resolve, reject) => {
    const started = performance.now();
    const poll = () => {
      if (check()) resolve();
      else if (performance.now() - started > ms) reject(new Error(`notes bench: ${what} did not happen`));
      else setTimeout(poll, 5);
    };
    poll();
  });
}

export interface MountedNotes {
  textarea: HTMLTextAreaElement;
  dispose: () => void;
}

/** The Notes view on the real store engine, once today's note of `size` characters is open. */
export async function mountNotes(root: HTMLElement, text: string): Promise<MountedNotes> {
  const engine = benchEngine(notesApi(text));
  const stop = engine.start();
  const reactRoot = createRoot(root);
  flushSync(() => reactRoot.render(<View engine={engine} />));
  let textarea: HTMLTextAreaElement | null = null;
  await until('opening today', () => {
    textarea = root.querySelector<HTMLTextAreaElement>('textarea.note-input');
    return textarea !== null && textarea.value.length === text.length;
  });
  return {
    textarea: textarea!,
    dispose: () => {
      reactRoot.unmount();
      stop();
    },
  };
}

/** One keystroke through the whole Notes view. */
export function notesTypingBenchmark(
  name: string,
  size: number,
  target: number,
  options: { keystrokes: number; steps: number; rounds: number },
  webkit?: PageBenchmark['webkit'],
) {
  return keystrokeBenchmark(name, size, target, options, async (root, text) => {
    const view = await mountNotes(root, text);
    // Registered after the editor's own listeners, so it runs after them; the microtask runs
    // after any render React queued for the edit. Nothing is added during a measured key.
    let handled: (() => void) | null = null;
    view.textarea.addEventListener('input', () => {
      if (handled) queueMicrotask(handled);
      handled = null;
    });
    const nextCommit = () => new Promise<void>((resolve) => (handled = resolve));
    return { textarea: view.textarea, nextCommit, dispose: view.dispose };
  }, webkit);
}

let memoryView: MountedNotes | null = null;
let memoryRoot: HTMLElement | null = null;

/**
 * Opens a 1 MB note in the Notes view and leaves it open for the heap to be measured, after
 * `memoryEdits` typed letters and `memoryUndos` undos (both stacks hold steps; each undo re-lays
 * the whole note, so a smoke run asks for a few). Without history the same view takes one typed
 * letter: the text, the saved text and the text area are then held the same way on
 * both sides, and only the length of the history differs. Both wait for the autosave.
 */
export async function openForMemory(withHistory: boolean, memoryEdits = 150, memoryUndos = 50): Promise<void> {
  const text = makeNote(1_000_000);
  const middle = Math.floor(text.length / 2);
  const edits = withHistory ? memoryEdits : 1;
  const undos = withHistory ? memoryUndos : 0;
  const end = text.slice(0, middle) + 'a'.repeat(edits - undos) + text.slice(middle);
  memoryRoot = document.createElement('div');
  memoryRoot.style.cssText = 'position:fixed;inset:0;display:flex;flex-direction:column;';
  document.body.append(memoryRoot);
  memoryView = await mountNotes(memoryRoot, text);
  const textarea = memoryView.textarea;
  for (let k = 0; k < edits; k++) {
    typeLetter(textarea, middle + k);
    await Promise.resolve();
  }
  for (let k = 0; k < undos; k++) {
    textarea.dispatchEvent(new KeyboardEvent('keydown', { key: 'z', ctrlKey: true, bubbles: true, cancelable: true }));
    await Promise.resolve();
  }
  if (textarea.value !== end) throw new Error('undo_memory: the edits and undos did not end on the expected text');
  await new Promise((resolve) => setTimeout(resolve, 1500));
}

export function closeForMemory(): void {
  memoryView?.dispose();
  memoryRoot?.remove();
  memoryView = null;
  memoryRoot = null;
}
