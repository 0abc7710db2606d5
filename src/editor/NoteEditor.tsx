import {
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ClipboardEvent,
  type CSSProperties,
  type MutableRefObject,
  type Ref,
} from 'react';
import { flushSync } from 'react-dom';
import type { Brush, InkDocument, InkStroke } from '../ink/document';
import { InkLayer } from '../ink/InkLayer';
import { useShownBand } from '../ink/shownStrokes';
import { inkDrawingHeight } from '../ink/stroke';
import { useInkGestures } from '../ink/useInkGestures';
import { noteGridStyle, noteLineHeight, type NotePage } from '../styles/skins';
import { findEdit } from './textEdits';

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

interface SurfaceProps {
  /** The note's text as the text area holds it. */
  shown: MutableRefObject<string>;
  textarea: MutableRefObject<HTMLTextAreaElement | null>;
  /** Called with the text area's text after every edit in it. */
  onInput: (value: string) => void;
  onRefusedInput: () => void;
  onRememberState: () => void;
  setScroller: (element: HTMLDivElement | null) => void;
  setTextarea: (element: HTMLTextAreaElement | null) => void;
  readOnly: boolean;
  fontSize: number;
  background: NotePage['background'];
  ink: InkDocument | null;
  inkEnabled: boolean;
  brush: Brush;
  drawAnyPointer: boolean;
  onInkChange: (strokes: InkStroke[]) => void;
  /** Bumped when the text changes from outside, which is measured again at once. */
  outsideChanges: number;
  className?: string;
}

/**
 * Lines of the text area's bottom padding that reach below the page (the style sheet gives the
 * text area that many more lines of it than the page keeps blank). Its content is then always
 * taller than its box, so its scroll height is the height of the text: the engine lays the text
 * out once, for the text area, and the page takes its height from there.
 */
export const overhangLines = 6;

/** What typing sends to the text area between its keydown and keyup. */
const typingEvents = ['keypress', 'textInput', 'input'];

const byteOrderMarks = /^\uFEFF+/;

/** Whether the key would change the text of a text area that took it. */
function editsText(event: KeyboardEvent): boolean {
  if (event.isComposing || event.ctrlKey || event.metaKey || event.altKey) return false;
  return event.key.length === 1 || event.key === 'Enter' || event.key === 'Backspace' || event.key === 'Delete';
}

/**
 * A note must not begin with U+FEFF: it is invisible, and a file that starts with it reads
 * back as byte-order-marked and can no longer be saved. Pasted text loses its own leading
 * marks, which also keeps them from landing at the note's start.
 */
function pasteWithoutMark(event: ClipboardEvent<HTMLTextAreaElement>) {
  const pasted = event.clipboardData.getData('text/plain');
  if (event.currentTarget.readOnly || !byteOrderMarks.test(pasted)) return;
  event.preventDefault();
  const textarea = event.currentTarget;
  const text = pasted.replace(byteOrderMarks, '');
  const { selectionStart, selectionEnd } = textarea;
  if (text === '' && selectionStart === selectionEnd) return;
  // Inserted as typing is, so the browser's own undo takes it back like any paste.
  if (document.execCommand('insertText', false, text)) return;
  textarea.setRangeText(text, selectionStart, selectionEnd, 'end');
  textarea.dispatchEvent(new Event('input', { bubbles: true }));
}

/**
 * Dropped text is pasted text too: it loses its leading marks. The engine has inserted it
 * already, and selected it; where it selected nothing, the edit is found by comparison.
 */
function dropWithoutMark(textarea: HTMLTextAreaElement, before: string) {
  const after = textarea.value;
  let { selectionStart: start, selectionEnd: end } = textarea;
  if (start === end) {
    const edit = findEdit(before, after);
    start = edit.at;
    end = edit.afterEnd;
  }
  const marks = byteOrderMarks.exec(after.slice(start, end));
  if (!marks) return;
  textarea.setRangeText('', start, start + marks[0].length, 'preserve');
  textarea.setSelectionRange(start, end - marks[0].length);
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

/**
 * Everything of the editor but the text. It is kept apart from the text so that a keystroke,
 * which the text area takes in by itself, re-renders none of it.
 */
const EditorSurface = memo(function EditorSurface({
  shown,
  textarea: ownTextarea,
  onInput,
  onRefusedInput,
  onRememberState,
  setScroller,
  setTextarea,
  readOnly,
  fontSize,
  background,
  ink,
  inkEnabled,
  brush,
  drawAnyPointer,
  onInkChange,
  outsideChanges,
  className,
}: SurfaceProps) {
  const lineHeight = noteLineHeight(fontSize);
  const scale = ink ? lineHeight / ink.unit : 1;

  const pageRef = useRef<HTMLDivElement | null>(null);
  const probeRef = useRef<HTMLSpanElement | null>(null);
  const livePathRef = useRef<SVGPathElement | null>(null);
  const [baselineOffset, setBaselineOffset] = useState(0);

  const hidden = useInkGestures(pageRef, livePathRef, { ink, inkEnabled, brush, drawAnyPointer, onInkChange, scale });

  useLayoutEffect(() => {
    const page = pageRef.current;
    const probe = probeRef.current;
    if (!page || !probe) return;
    setBaselineOffset(probe.getBoundingClientRect().bottom - page.getBoundingClientRect().top);
  }, [lineHeight, fontSize]);

  useLayoutEffect(() => {
    ownTextarea.current!.value = shown.current;
  }, [ownTextarea, shown]);

  // The page's natural height: the text with its blank lines below, as the text area lays it out.
  const [textHeight, setTextHeight] = useState(0);
  const heldHeight = useRef(0);
  const measure = useCallback(() => {
    const textarea = ownTextarea.current;
    if (!textarea) return;
    if (textarea.scrollTop !== 0) textarea.scrollTop = 0;
    const overhang = overhangLines * lineHeight;
    let content = textarea.scrollHeight;
    // Content that fits its box shows only the box's height. A page that stands taller for
    // another reason (the window, the drawing) needs no more; one that stands on the text's
    // last height lost more than the overhang at once, and its box is let go for one look.
    if (content <= textarea.clientHeight) {
      if (heldHeight.current + overhang <= textarea.clientHeight) return;
      textarea.style.height = '0px';
      content = textarea.scrollHeight;
      textarea.style.height = '';
    }
    const height = Math.max(0, content - overhang);
    if (height === heldHeight.current) return;
    heldHeight.current = height;
    setTextHeight(height);
  }, [ownTextarea, lineHeight]);

  // Before the first paint of a text from outside: restoring a tab's scroll needs its height.
  useLayoutEffect(measure, [measure, outsideChanges]);

  // The text area's edits are taken by listeners of its own: React's change event would read
  // and compare the whole text once more on every key.
  useLayoutEffect(() => {
    const textarea = ownTextarea.current!;
    // A run of keys within one frame is measured once, right before the frame is laid out:
    // reading the height lays out the text area's text, which the frame does anyway.
    let frame = 0;
    const measureInFrame = () => {
      frame = 0;
      measure();
    };
    const edited = (event: Event) => {
      if ((event as InputEvent).inputType === 'insertFromDrop') dropWithoutMark(textarea, shown.current);
      const value = textarea.value;
      if (value === shown.current) return;
      shown.current = value;
      if (frame === 0) frame = requestAnimationFrame(measureInFrame);
      onInput(value);
    };
    // The text events of typing end here. Nothing above the editor listens to them, and passing
    // each one up costs a walk of the whole page's component tree per key. Keyup still goes up
    // with the selection's changes, and so does the keydown of a shortcut (a modifier held, or a
    // named key such as F2 or Escape); a character's keydown ends here.
    const keep = (event: Event) => event.stopPropagation();
    const keepCharacter = (event: KeyboardEvent) => {
      if (event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey) event.stopPropagation();
    };
    // A read-only text area drops such input without a sign: the host says why.
    const refused = (event: Event) => {
      if (!textarea.readOnly || (event instanceof KeyboardEvent && !editsText(event))) return;
      onRefusedInput();
    };
    const refusable = ['keydown', 'paste', 'cut', 'drop'];
    for (const type of refusable) textarea.addEventListener(type, refused);
    textarea.addEventListener('keydown', keepCharacter);
    textarea.addEventListener('input', edited);
    // Browsers send change only after input, with nothing new; a scripted change brings the text.
    textarea.addEventListener('change', edited);
    for (const type of typingEvents) textarea.addEventListener(type, keep);
    return () => {
      cancelAnimationFrame(frame);
      for (const type of refusable) textarea.removeEventListener(type, refused);
      textarea.removeEventListener('keydown', keepCharacter);
      for (const type of typingEvents) textarea.removeEventListener(type, keep);
      textarea.removeEventListener('input', edited);
      textarea.removeEventListener('change', edited);
    };
  }, [ownTextarea, shown, measure, onInput, onRefusedInput]);

  // A new width wraps the text anew, and a page that grows or shrinks for another reason (the
  // window, the drawing) may uncover a text height held from before.
  useEffect(() => {
    const textarea = ownTextarea.current;
    if (!textarea || typeof ResizeObserver === 'undefined') return;
    // Applied within the frame that resized it, so the page never paints short.
    const observer = new ResizeObserver(() => flushSync(measure));
    observer.observe(textarea);
    return () => observer.disconnect();
  }, [ownTextarea, measure]);

  // Walking every stroke point is kept off the typing path: only a new drawing or size re-measures.
  const drawingHeight = useMemo(() => inkDrawingHeight(ink, lineHeight), [ink, lineHeight]);
  const minHeight = Math.max(textHeight, drawingHeight + 12 * lineHeight);

  // The twelve blank lines below the text are room to scroll into, not content: while the text
  // and the drawing fit the pane with a line to spare, the pane neither scrolls nor shows a bar.
  const scrollerElement = useRef<HTMLDivElement | null>(null);
  const [paneHeight, setPaneHeight] = useState(0);
  const fits = textHeight > 0 && Math.max(textHeight - 12 * lineHeight, drawingHeight) + lineHeight <= paneHeight;
  const scrollerRefs = useCallback(
    (element: HTMLDivElement | null) => {
      scrollerElement.current = element;
      setScroller(element);
    },
    [setScroller],
  );
  useEffect(() => {
    const element = scrollerElement.current;
    if (!element) return;
    setPaneHeight(element.clientHeight);
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setPaneHeight(element.clientHeight));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  useLayoutEffect(() => {
    if (fits && scrollerElement.current && scrollerElement.current.scrollTop !== 0) scrollerElement.current.scrollTop = 0;
  }, [fits]);
  const band = useShownBand(scrollerElement, scale);

  const pageStyle = useMemo(
    () =>
      ({
        '--note-font': `${fontSize}px`,
        '--note-line': `${lineHeight}px`,
        minHeight: `${minHeight}px`,
        ...noteGridStyle(background, lineHeight, baselineOffset),
      }) as CSSProperties,
    [fontSize, lineHeight, minHeight, background, baselineOffset],
  );

  return (
    <div
      ref={scrollerRefs}
      className={`flex flex-col overflow-x-hidden bg-white dark:bg-slate-900 ${fits ? 'overflow-y-hidden' : 'overflow-y-auto'} ${className ?? ''}`}
      // The caret's line stays whole above the pane's edge: the engine shows only the caret itself.
      style={{ scrollPaddingBottom: `${lineHeight}px` }}
      onScroll={onRememberState}
    >
      <div
        ref={pageRef}
        className={
          // Without a document nothing can draw, so finger and mouse keep editing the text.
          inkEnabled && drawAnyPointer && ink
            ? 'note-drawing relative flex-[1_0_auto] text-slate-800 dark:text-slate-200'
            : 'relative flex-[1_0_auto] text-slate-800 dark:text-slate-200'
        }
        style={pageStyle}
      >
        <div className="note-text note-mirror absolute left-0 top-0 !pb-0" aria-hidden="true">
          x<span ref={probeRef} className="inline-block h-0 w-0" />
        </div>
        <textarea
          ref={setTextarea}
          className="note-text note-input"
          spellCheck
          readOnly={readOnly}
          onPaste={pasteWithoutMark}
          onScroll={measure}
          onSelect={onRememberState}
          onBlur={onRememberState}
        />
        <InkLayer ink={ink} hidden={hidden} scale={scale} brush={brush} livePathRef={livePathRef} band={band} />
      </div>
    </div>
  );
});
