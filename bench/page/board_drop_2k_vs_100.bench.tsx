// The Board's drop on a long Board: from the pointer leaving the button to the commit that shows
// the card in its new column, with the write answered at once.
import { useSyncExternalStore } from 'react';
import { createRoot } from 'react-dom/client';
import { BoardView } from '../../src/board/BoardView';
import type { NativeApi } from '../../src/native-api/types';
import type { Task, TaskColumn } from '../../src/records/types';
import { defaultWorkspaceData } from '../../src/records/validators';
import { WorkspaceStoreEngine } from '../../src/store/engine';

function boardTasks(total: number): Task[] {
  const columns: TaskColumn[] = ['col_todo', 'col_doing'];
  return Array.from({ length: total }, (_, index) => ({
    id: `task-${index}`,
    title: `Task ${index} ${index % 3 === 0 ? 'with a title long enough to take two lines on a card' : ''}`,
    note: index % 2 === 0 ? 'Some context for the card, with a link and a number or two.' : '',
    ownerName: index % 4 === 0 ? 'Ann' : '',
    ownerEmail: '',
    status: (['todo', 'in_progress', 'done', 'important', 'stopped'] as const)[index % 5],
    column: columns[index % 2],
    sortOrder: Math.floor(index / 2) + 1,
    createdAt: 1_700_000_000_000,
    updatedAt: 1_700_000_000_000,
  }));
}

/** A command client that answers at once, with a Workspace holding `tasks`. */
function instantApi(tasks: Task[]): NativeApi {
  const status = { state: 'ready', path: '/bench', defaultPath: '/bench', isDefault: true, message: null, sandboxed: false, mobile: false };
  const snapshot = {
    data: { ...defaultWorkspaceData(new Date()), tasks },
    workspacePath: '/bench',
    defaultPath: '/bench',
    isDefault: true,
    files: [],
    dailyRevisions: {},
    dailyConfig: { folder: 'Daily', layout: 'year-month' },
  };
  const answers: Record<string, unknown> = {
    bootstrap: status,
    loadSnapshot: snapshot,
    listFiles: [],
    listDirectories: [],
    saveBoard: undefined,
    onChange: async () => undefined,
  };
  return new Proxy({} as NativeApi, {
    get: (_target, name: string) => async () => {
      if (!(name in answers)) throw new Error(`the Board benchmark does not answer ${name}`);
      return answers[name];
    },
  });
}

function Board({ engine }: { engine: WorkspaceStoreEngine }) {
  const state = useSyncExternalStore(engine.subscribe, engine.getSnapshot);
  return <BoardView store={{ ...state, ...engine.operations }} sidebarHidden={false} />;
}

const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

function pointer(type: string, target: EventTarget, x: number, y: number) {
  target.dispatchEvent(
    new PointerEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0, buttons: type === 'pointerup' ? 0 : 1, isPrimary: true, pointerId: 1, pointerType: 'mouse' }),
  );
}

function centre(element: Element) {
  const rect = element.getBoundingClientRect();
  return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
}

function until(check: () => boolean): Promise<void> {
  return new Promise((resolve) => {
    if (check()) return resolve();
    const observer = new MutationObserver(() => {
      if (!check()) return;
      observer.disconnect();
      resolve();
    });
    observer.observe(document.body, { childList: true, subtree: true });
  });
}

/**
 * Moves the top card of Todo right after the top card of In Progress, `repeat` times, on a
 * Board of `total` tasks; answers the median time from pointer-up to the card shown there.
 */
export async function boardDrop(total: number, repeat: number): Promise<number> {
  const container = document.getElementById('root')!;
  container.style.height = '100vh';
  const engine = new WorkspaceStoreEngine({
    native: true,
    api: instantApi(boardTasks(total)),
    indexedDB: () => undefined,
    localStorage: () => window.localStorage,
    now: () => new Date(),
  });
  const stop = engine.start();
  const root = createRoot(container);
  root.render(<Board engine={engine} />);
  await until(() => container.querySelector('[data-drop-area="col_doing"] [data-task-id]') !== null);
  await frame();

  const samples: number[] = [];
  for (let index = 0; index < repeat; index += 1) {
    const moved = container.querySelector('[data-drop-area="col_todo"] [data-task-id]')!;
    const target = container.querySelector('[data-drop-area="col_doing"] [data-task-id]')!;
    const id = moved.getAttribute('data-task-id')!;
    const handle = moved.querySelector('[aria-label="Drag to reorder"]')!;
    const grip = centre(handle);
    const dx = centre(target).x - centre(moved).x;
    const dy = centre(target).y - centre(moved).y;
    pointer('pointerdown', handle, grip.x, grip.y);
    for (let step = 1; step <= 8; step += 1) {
      pointer('pointermove', document, grip.x + (dx * step) / 8, grip.y + (dy * step) / 8);
      await frame();
    }
    await frame();
    const start = performance.now();
    pointer('pointerup', document, grip.x + dx, grip.y + dy);
    await until(() => container.querySelector(`[data-drop-area="col_doing"] [data-task-id="${id}"]`) !== null);
    samples.push(performance.now() - start);
    await frame();
    await frame();
  }
  root.unmount();
  stop();
  samples.sort((a, b) => a - b);
  return samples[Math.floor(samples.length / 2)];
}
