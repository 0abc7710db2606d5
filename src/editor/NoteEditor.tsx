import { useCallback, useLayoutEffect, useMemo, useRef, useState, type MutableRefObject, type Ref } from 'react';
import type { Brush, InkDocument, InkStroke } from '../ink/document';
import type { NotePage } from '../styles/skins';
import { EditorSurface } from './EditorSurface';

export interface NoteEditorProps {
  value: string;
  /**
   * Changes whenever the host sets `value` from anything but this text area. Only then is
   * `value` written into the text area: otherwise a render behind what was typed would put
   * back an older text over keys the text area already holds.
   */
  textVersion: number;
  onChange: (value: string) => void;
  readOnly: boolean;
  /** Called when a key, a paste, a cut or a drop would have changed the text of a read-only text area. */
  onRefusedInput?: () => void;
  textareaRef: Ref<HTMLTextAreaElement>;
  scrollerRef: Ref<HTMLDivElement>;
  onRememberState: () => void;
  preferences: NotePage;
  ink: InkDocument | null;
  inkEnabled: boolean;
  brush: Brush;
  drawAnyPointer: boolean;
  onInkChange: (strokes: InkStroke[]) => void;
  className?: string;
}

function assignRef<T>(ref: Ref<T> | undefined, value: T | null) {
  if (typeof ref === 'function') ref(value);
  else if (ref) (ref as MutableRefObject<T | null>).current = value;
}


export function NoteEditor({
  value,
  textVersion,
  onChange,
  readOnly,
  onRefusedInput,
  textareaRef,
  scrollerRef,
  onRememberState,
  preferences,
  ink,
  inkEnabled,
  brush,
  drawAnyPointer,
  onInkChange,
  className,
}: NoteEditorProps) {
  // The host's callbacks may be new on every render; the page reads the latest through a ref so
  // that it can stay memoised across keystrokes.
  const latest = useRef({ onChange, onRememberState, onInkChange, onRefusedInput });
  latest.current = { onChange, onRememberState, onInkChange, onRefusedInput };
  const stable = useMemo(
    () => ({
      onRefusedInput: () => latest.current.onRefusedInput?.(),
      onRememberState: () => latest.current.onRememberState(),
      onInkChange: (strokes: InkStroke[]) => latest.current.onInkChange(strokes),
      onInput: (text: string) => latest.current.onChange(text),
    }),
    [],
  );

  const ownTextarea = useRef<HTMLTextAreaElement | null>(null);
  const setScroller = useCallback((element: HTMLDivElement | null) => assignRef(scrollerRef, element), [scrollerRef]);
  const setTextarea = useCallback(
    (element: HTMLTextAreaElement | null) => {
      ownTextarea.current = element;
      assignRef(textareaRef, element);
    },
    [textareaRef],
  );

  // The text area gets its text by hand, neither as a controlled input nor as a default value:
  // after every input event React sets a text area's default text (its child node) again, a
  // second copy of the whole note per key. `shown` is what the element holds, so a value the host
  // got from the text area itself changes nothing here.
  const shown = useRef(value);
  const written = useRef(textVersion);
  const [outsideChanges, setOutsideChanges] = useState(0);
  // On every render, not only when `value` changes: a host that does not render for what was
  // typed can hand back the value of its previous render after the text area moved on.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- runs after every render on purpose (above); it sets state only when the host's text version moved
  useLayoutEffect(() => {
    const textarea = ownTextarea.current;
    if (!textarea || shown.current === value) {
      written.current = textVersion;
      return;
    }
    if (written.current !== textVersion) {
      written.current = textVersion;
      textarea.value = value;
      shown.current = value;
      setOutsideChanges((count) => count + 1);
    } else if (!readOnly) {
      // The host is behind the text area: the keys it holds are the newer text.
      latest.current.onChange(shown.current);
    }
  });

  return (
    <EditorSurface
      shown={shown}
      textarea={ownTextarea}
      onInput={stable.onInput}
      onRefusedInput={stable.onRefusedInput}
      onRememberState={stable.onRememberState}
      setScroller={setScroller}
      setTextarea={setTextarea}
      readOnly={readOnly}
      fontSize={preferences.fontSize}
      background={preferences.background}
      ink={ink}
      inkEnabled={inkEnabled}
      brush={brush}
      drawAnyPointer={drawAnyPointer}
      onInkChange={stable.onInkChange}
      outsideChanges={outsideChanges}
      className={className}
    />
  );
}
