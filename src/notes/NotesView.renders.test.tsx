import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeApi } from '../test/fake-api';
import { editor, elapse, flush, mountNotesView, startNotesTest, tabNames, type } from '../test/notes-harness';

// Every component of the view's modules, and the editor, toolbars and Calendar it hosts, counts
// its renders: a wrapper runs the component in its own place (the same hooks, the same memo).
const { renders, counting } = vi.hoisted(() => {
  const renders = new Map<string, number>();
  const memoType = Symbol.for('react.memo');
  async function counting<M extends object>(load: () => Promise<M>): Promise<M> {
    const [{ memo }, module] = await Promise.all([import('react'), load()]);
    const wrapped: Record<string, unknown> = { ...(module as Record<string, unknown>) };
    for (const [name, value] of Object.entries(module as Record<string, unknown>)) {
      const memoized = typeof value === 'object' && value !== null && (value as { $$typeof?: symbol }).$$typeof === memoType;
      if (!/^[A-Z]/.test(name) || !(typeof value === 'function' || memoized)) continue;
      const inner = (memoized ? (value as { type: (props: object) => unknown }).type : value) as (props: object) => unknown;
      const count = (props: object) => {
        renders.set(name, (renders.get(name) ?? 0) + 1);
        return inner(props);
      };
      wrapped[name] = memoized ? memo(count as never, (value as { compare?: never }).compare) : count;
    }
    return wrapped as M;
  }
  return { renders, counting };
});

vi.mock('../editor/NoteEditor', (load) => counting(load));
vi.mock('../editor/FormattingToolbar', (load) => counting(load));
vi.mock('../ink/InkToolbar', (load) => counting(load));
vi.mock('../daily/Calendar', (load) => counting(load));
vi.mock('./TabStrip', (load) => counting(load));
vi.mock('./NotesHeader', (load) => counting(load));
vi.mock('./NoticeBar', (load) => counting(load));
vi.mock('./EditorPanel', (load) => counting(load));
vi.mock('./CalendarPane', (load) => counting(load));
vi.mock('./dialogs', (load) => counting(load));
vi.mock('./TitledDialog', (load) => counting(load));
vi.mock('./SaveDraftDialog', (load) => counting(load));
vi.mock('./SaveState', (load) => counting(load));
vi.mock('./RenameField', (load) => counting(load));
vi.mock('./TasksPanel', (load) => counting(load));

vi.setConfig({ testTimeout: 30_000 });

function rendered(): string[] {
  return [...renders.keys()].sort();
}

let api: FakeApi;

beforeEach(() => {
  api = startNotesTest();
  const daily = api.readDaily.getMockImplementation() as (date: string) => Promise<object>;
  api.readDaily.mockImplementation(async (date: string) => ({ ...(await daily(date)), content: '- [ ] milk\n', exists: true, revision: 'r1' }));
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('what a keystroke renders', () => {
  it('renders only the tab marks, when they change, and the editor only for text it does not show; tasks and links follow once typing pauses', async () => {
    await mountNotesView(api);
    fireEvent.click(screen.getByRole('button', { name: 'Toolbar' }));
    fireEvent.click(screen.getByRole('button', { name: /Ink/ }));
    await flush();
    expect(screen.getByRole('button', { name: 'Bold' })).toBeTruthy();
    // A closed panel renders no items.
    expect(screen.queryByText('milk')).toBeNull();
    fireEvent.click(screen.getByText('Document tasks and links'));
    expect(screen.getByText('milk')).toBeTruthy();

    renders.clear();
    type('- [ ] milk\n- [ ] eggs');
    // The first change of a clean note adds the dirty mark and the save state; the text area
    // already holds what was typed.
    expect(rendered()).toEqual(['ActiveSaveState', 'TabStrip']);
    expect(tabNames()).toEqual(['Today •']);

    renders.clear();
    type('- [ ] milk\n- [ ] eggs\n- [ ] tea');
    expect(rendered()).toEqual([]);
    expect(screen.queryByText('eggs')).toBeNull();

    renders.clear();
    await elapse(300);
    expect(rendered()).toEqual(['TasksPanel']);
    expect(screen.getByText('tea')).toBeTruthy();

    // An undo brings a text the text area does not hold yet.
    renders.clear();
    fireEvent.keyDown(editor(), { key: 'z', ctrlKey: true });
    expect(rendered()).toContain('NoteEditor');
    expect(editor().value).toBe('- [ ] milk\n- [ ] eggs');
  });

  it('a checkbox of the tasks list flips its line in the current text, and formatting takes the current text', async () => {
    await mountNotesView(api);
    fireEvent.click(screen.getByRole('button', { name: 'Toolbar' }));
    type('- [ ] milk\nmore');
    await elapse(300);
    fireEvent.click(screen.getByText('Document tasks and links'));
    fireEvent.click(screen.getByRole('checkbox'));
    expect(editor().value).toBe('- [x] milk\nmore');
    // A click with no press before it (as assistive software sends) still formats what is there now.
    type('- [x] milk\nmore text');
    act(() => editor().setSelectionRange(11, 15));
    fireEvent.click(screen.getByRole('button', { name: 'Bold' }));
    expect(editor().value).toBe('- [x] milk\n**more** text');
  });
});
