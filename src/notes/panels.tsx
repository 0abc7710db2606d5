import { Archive, CircleCheck, TriangleAlert } from 'lucide-react';
import { memo, useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { flushSync } from 'react-dom';
import { Calendar } from '../daily/Calendar';
import { keyOf } from '../ui/keys';
import { keptNotice } from '../ui/kept-notice';
import { FormattingToolbar } from '../editor/FormattingToolbar';
import { toggleChecklistLine } from '../editor/markdown';
import { NoteEditor } from '../editor/NoteEditor';
import { InkToolbar } from '../ink/InkToolbar';
import { dailyNotePath, samePath } from '../paths/workspace-paths';
import type { FileEntry } from '../records/types';
import { refusalCode } from '../records/refusal';
import type { NotePage } from '../styles/skins';
import { activeOf, shallowEqual, useNotes, type NotesCore, type NotesScreen, type NotesStore } from './notes-state';
import {
  changeActiveInk,
  changeActiveText,
  changeBrush,
  refuseTyping,
  rememberEditorState,
  replaceActiveText,
  setTextOf,
  stepInk,
  stepText,
} from './editing';
import { undoImport } from './importing';
import { focusEditorAfter } from './focus';
import { linkNotCreatedText, openDocument } from './opening';
import { warningNotice } from './notices';
import { TasksPanel } from './parts';
import { nonUtf8Reason } from './saving';

/** How long the text stands still before the tasks and links below it are read again. */
const tasksDelayMs = 300;

export const NoticeBar = memo(function NoticeBar({ core }: { core: NotesCore }) {
  const { notice, viewNotice, success, undo } = useNotes(
    core.state,
    (screen) => {
      const tab = activeOf(screen);
      const viewText = screen.viewNotice?.text ?? null;
      const first = tab?.message ?? viewText ?? tab?.inkNotice ?? null;
      // Where the text that cannot be saved is kept (or that it is not) always shows with it.
      const kept = tab ? keptNotice(tab.keeper) : null;
      const notice = first !== null && kept !== null ? `${first} ${kept}` : (first ?? kept);
      return {
        notice,
        // A tab's lasting message (a read-only encoding) must not hide what the last action said.
        viewNotice: tab?.message && viewText !== tab.message ? viewText : null,
        // A tab's own message is always a warning; only the view's notices report success.
        success: !tab?.message && kept === null && notice !== null && notice === viewText && screen.viewNotice?.tone === 'success',
        undo: screen.importUndo !== null && tab !== undefined && samePath(screen.importUndo.path, tab.path),
      };
    },
    shallowEqual,
  );
  if (!notice) return null;
  const Icon = success ? CircleCheck : TriangleAlert;
  return (
    <div
      role="status"
      data-tone={success ? 'success' : 'warning'}
      className={
        success
          ? 'flex shrink-0 items-center gap-3 border-b bg-emerald-50 px-5 py-2 text-xs text-emerald-800 dark:bg-emerald-950/40 dark:text-emerald-200'
          : 'flex shrink-0 items-center gap-3 border-b bg-amber-50 px-5 py-2 text-xs text-amber-800 dark:bg-amber-950/40 dark:text-amber-200'
      }
    >
      <Icon size={14} className="shrink-0" aria-hidden="true" />
      <span className="min-w-0 flex-1">
        {notice}
        {viewNotice ? <span className="block">{viewNotice}</span> : null}
      </span>
      {undo ? (
        <button type="button" className="font-semibold underline" onClick={() => undoImport(core)}>
          Undo
        </button>
      ) : null}
    </div>
  );
});

interface EditorPanelProps {
  core: NotesCore;
  focusMode: boolean;
  switching: boolean;
  notePage: NotePage;
  files: readonly FileEntry[];
}

function panelFields(screen: NotesScreen) {
  const tab = activeOf(screen);
  return {
    path: tab?.path ?? null,
    writable: tab?.writable ?? false,
    readOnlyReason: tab?.readOnlyReason ?? null,
    toolbarOn: screen.toolbarOn,
    inkToolsOn: screen.inkToolsOn && !tab?.inkNotice,
  };
}

/** Everything below the header; only the editor in it follows the typed text. */
export const EditorPanel = memo(function EditorPanel({ core, focusMode, switching, notePage, files }: EditorPanelProps) {
  const { path, writable, readOnlyReason, toolbarOn, inkToolsOn } = useNotes(core.state, panelFields, shallowEqual);
  const onKeyDown = useCallback(
    (event: KeyboardEvent<HTMLDivElement>) => {
      // The text area is driven by the view, so the engine's own undo list knows nothing of its
      // text; the keys go to the tab's history instead.
      if (!(event.target instanceof HTMLTextAreaElement) || !(event.ctrlKey || event.metaKey) || event.altKey) return;
      const key = keyOf(event).toLowerCase();
      if (key === 'z' && !event.shiftKey) stepText(core, 'undo');
      else if ((key === 'z' && event.shiftKey) || key === 'y') stepText(core, 'redo');
      else return;
      event.preventDefault();
    },
    [core],
  );
  if (path === null) {
    return (
      <div className="flex flex-1 flex-col items-center justify-center gap-3 text-sm text-slate-400">
        <Archive size={28} aria-hidden="true" />
        Select a document, search the Workspace, or create a new Markdown file.
      </div>
    );
  }
  return (
    <div className="flex min-h-0 flex-1 flex-col" onKeyDown={onKeyDown}>
      {toolbarOn && writable && !focusMode ? <FormatBar core={core} /> : null}
      {inkToolsOn && writable && !focusMode ? <InkBar core={core} /> : null}
      {!writable ? (
        <div className="shrink-0 border-b bg-amber-100 px-5 py-1.5 text-xs text-amber-900 dark:bg-amber-900/40 dark:text-amber-100">
          {readOnlyReason ?? nonUtf8Reason}
        </div>
      ) : null}
      <ActiveEditor core={core} switching={switching} notePage={notePage} focusMode={focusMode} />
      {focusMode ? null : <ActiveTasks core={core} files={files} />}
    </div>
  );
});

interface ActiveEditorProps {
  core: NotesCore;
  switching: boolean;
  notePage: NotePage;
  focusMode: boolean;
}

function editorFields(screen: NotesScreen) {
  const tab = activeOf(screen);
  return {
    path: tab?.path ?? '',
    content: tab?.content ?? '',
    textVersion: tab?.textVersion ?? 0,
    writable: tab?.writable ?? false,
    missing: tab?.missing ?? false,
    ink: tab?.ink ?? null,
    brush: screen.brush,
    drawAnyPointer: screen.drawAnyPointer && screen.inkToolsOn,
  };
}

type EditorFields = ReturnType<typeof editorFields>;

/**
 * The editor renders again for a text of the tab that its text area does not show yet (an undo,
 * a reload, a template), not for what was typed into it: that is there before it reaches the tab.
 */
function sameEditorFields(core: NotesCore): (a: EditorFields, b: EditorFields) => boolean {
  return (a, b) =>
    a.path === b.path &&
    a.textVersion === b.textVersion &&
    a.writable === b.writable &&
    a.missing === b.missing &&
    a.ink === b.ink &&
    a.brush === b.brush &&
    a.drawAnyPointer === b.drawAnyPointer &&
    b.content === (core.textarea.current?.value ?? a.content);
}

/** The editor; typing renders none of it. */
const ActiveEditor = memo(function ActiveEditor({ core, switching, notePage, focusMode }: ActiveEditorProps) {
  const same = useMemo(() => sameEditorFields(core), [core]);
  const tab = useNotes(core.state, editorFields, same);
  // The text as it stands now: the fields above keep the text of their last change of another kind.
  const content = activeOf(core.state.get())?.content ?? '';
  const onChange = useCallback((text: string) => changeActiveText(core, text), [core]);
  const onRefusedInput = useCallback(() => refuseTyping(core, switching), [core, switching]);
  const onRemember = useCallback(() => rememberEditorState(core), [core]);
  const onInkChange = useCallback((strokes: Parameters<typeof changeActiveInk>[1]) => changeActiveInk(core, strokes), [core]);
  return (
    <NoteEditor
      key={tab.path}
      value={content}
      textVersion={activeOf(core.state.get())?.textVersion ?? 0}
      onChange={onChange}
      // A tab whose file was removed outside still takes keys: they stay in the tab, which
      // asks before anything is written or dropped.
      readOnly={!tab.writable || switching}
      onRefusedInput={onRefusedInput}
      textareaRef={core.textarea}
      scrollerRef={core.scroller}
      onRememberState={onRemember}
      preferences={notePage}
      ink={tab.ink}
      inkEnabled={tab.writable && !tab.missing}
      brush={tab.brush}
      drawAnyPointer={tab.drawAnyPointer && !focusMode}
      onInkChange={onInkChange}
      className="min-h-0 flex-1"
    />
  );
});

/**
 * The formatting toolbar formats the text it was rendered with. It takes the text when a press
 * begins rather than on every keystroke; a press that came without one (a click sent by assistive
 * software) finds the text changed, takes it and is made again, never formatting an older text.
 */
function FormatBar({ core }: { core: NotesCore }) {
  const current = () => core.state.activeTab()?.content ?? '';
  const [text, setText] = useState(current);
  const pressed = useRef<HTMLButtonElement | null>(null);
  const take = () => setText(current());
  return (
    <div
      className="shrink-0 px-4"
      onPointerDownCapture={take}
      onKeyDownCapture={take}
      onClickCapture={(event) => {
        pressed.current = event.target instanceof Element ? event.target.closest('button') : null;
      }}
    >
      <FormattingToolbar
        textarea={core.textarea}
        value={text}
        onChange={(next) => {
          if (current() === text) {
            replaceActiveText(core, next);
            return;
          }
          const button = pressed.current;
          flushSync(take);
          button?.click();
        }}
        onUndo={() => stepText(core, 'undo')}
        onRedo={() => stepText(core, 'redo')}
      />
    </div>
  );
}

function InkBar({ core }: { core: NotesCore }) {
  const { brush, drawAnyPointer } = useNotes(core.state, (screen) => ({ brush: screen.brush, drawAnyPointer: screen.drawAnyPointer }), shallowEqual);
  return (
    <div className="shrink-0 px-4">
      <InkToolbar
        brush={brush}
        onBrushChange={(next) => changeBrush(core, next)}
        drawAnyPointer={drawAnyPointer}
        onDrawAnyPointerChange={(on) => core.state.set({ drawAnyPointer: on })}
        onUndo={() => stepInk(core, 'undo')}
        onRedo={() => stepInk(core, 'redo')}
      />
    </div>
  );
}

interface SettledText {
  path: string | null;
  text: string;
}

function activeText(core: NotesCore): SettledText {
  const tab = core.state.activeTab();
  return { path: tab?.path ?? null, text: tab?.content ?? '' };
}

/** The active tab's text once typing pauses; another tab's text at once. */
function useSettledText(core: NotesCore): SettledText {
  const [settled, setSettled] = useState(() => activeText(core));
  useEffect(() => {
    let last = settled;
    let changedAt = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    // One timer for a run of keystrokes, moved on only when it fires early: a keystroke itself
    // sets no timer.
    const settle = () => {
      const waited = Date.now() - changedAt;
      // A clock set back counts as time enough.
      timer = waited >= 0 && waited < tasksDelayMs ? setTimeout(settle, tasksDelayMs - waited) : undefined;
      if (timer === undefined) setSettled(last);
    };
    const follow = () => {
      const now = activeText(core);
      if (now.path === last.path && now.text === last.text) return;
      const switched = now.path !== last.path;
      last = now;
      changedAt = Date.now();
      if (switched) {
        clearTimeout(timer);
        timer = undefined;
        setSettled(now);
      } else if (timer === undefined) {
        timer = setTimeout(settle, tasksDelayMs);
      }
    };
    const stop = core.state.follow(follow);
    return () => {
      stop();
      clearTimeout(timer);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `settled` is only where following starts: following again on each settle would drop keys typed before the effect ran again
  }, [core]);
  return settled;
}

function ActiveTasks({ core, files }: { core: NotesCore; files: readonly FileEntry[] }) {
  const { path, text } = useSettledText(core);
  const onToggle = useCallback(
    (line: number) => {
      const tab = core.state.activeTab();
      // The list shows the text as it stood a moment ago; a line that has moved since is left alone.
      if (!tab || tab.path !== path || tab.content.split('\n')[line] !== text.split('\n')[line]) return;
      setTextOf(core, tab.path, toggleChecklistLine(tab.content, line), true);
    },
    [core, path, text],
  );
  const onOpen = useCallback((target: string) => focusEditorAfter(core, openDocument(core, target)), [core]);
  const onCreate = useCallback(
    (target: string) => {
      focusEditorAfter(
        core,
        core.live.store.createFile('Notes', `${target}.md`, '').then(
          (created) => openDocument(core, created),
          // A note of that name made outside since the list was read is the note the link means;
          // any other refusal says why nothing was made.
          (error: unknown) =>
            refusalCode(error) === 'FILE_EXISTS'
              ? openDocument(core, `Notes/${target}.md`)
              : core.state.set({ viewNotice: warningNotice(linkNotCreatedText(target, error)) }),
        ),
      );
    },
    [core],
  );
  return <TasksPanel text={text} files={files} onToggle={onToggle} onOpen={onOpen} onCreate={onCreate} />;
}

interface CalendarPaneProps {
  core: NotesCore;
  native: boolean;
  dailyNoteDates: NotesStore['dailyNoteDates'];
  files: NotesStore['files'];
  dailyConfig: NotesStore['dailyConfig'];
  dailyNotes: NotesStore['data']['dailyNotes'];
}

export const CalendarPane = memo(function CalendarPane({ core, native, dailyNoteDates, files, dailyConfig, dailyNotes }: CalendarPaneProps) {
  const selectedDate = useNotes(core.state, (screen) => screen.selectedDate);
  const today = useNotes(core.state, (screen) => screen.today);
  const dailyDates = useMemo(() => dailyNoteDates(files, dailyConfig, dailyNotes), [dailyNoteDates, files, dailyConfig, dailyNotes]);
  const onSelectDate = useCallback(
    (date: string) => {
      core.state.set({ selectedDate: date });
      focusEditorAfter(core, openDocument(core, dailyNotePath(date, core.live.store.dailyConfig)));
    },
    [core],
  );
  return (
    <aside aria-label="Calendar pane" className="w-[280px] shrink-0 overflow-y-auto border-l bg-slate-50 p-3 dark:bg-slate-950">
      <Calendar selectedDate={selectedDate} dailyDates={dailyDates} onSelectDate={onSelectDate} native={native} today={today} />
    </aside>
  );
});
