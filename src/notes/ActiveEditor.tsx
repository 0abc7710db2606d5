import { memo, useCallback, useMemo } from 'react';
import { NoteEditor } from '../editor/NoteEditor';
import type { NotePage } from '../styles/skins';
import { activeOf, useNotes, type NotesCore, type NotesScreen } from './notes-state';
import { changeActiveInk, changeActiveText, refuseTyping, rememberEditorState } from './editing';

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
export const ActiveEditor = memo(function ActiveEditor({ core, switching, notePage, focusMode }: ActiveEditorProps) {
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
