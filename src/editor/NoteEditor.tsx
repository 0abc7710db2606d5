import {
  memo,
  useCallback,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type MutableRefObject,
  type Ref,
} from 'react';
import type { Brush, InkDocument, InkStroke } from '../ink/document';
import { InkLayer } from '../ink/InkLayer';
import { inkDrawingHeight } from '../ink/stroke';
import { useInkGestures } from '../ink/useInkGestures';
import { noteGridStyle, noteLineHeight, type NotePage } from '../styles/skins';
import { mirrorBlocks, type MirrorBlocks } from './mirrorBlocks';

export interface NoteEditorProps {
  value: string;
  onChange: (value: string) => void;
  readOnly: boolean;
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

const MirrorBlockText = memo(function MirrorBlockText({ text }: { text: string }) {
  return <div>{text}</div>;
});

/** The note's text, invisible, in normal flow: its height is the page's natural height. */
function HeightMirror({ value }: { value: string }) {
  const cache = useRef<MirrorBlocks | undefined>(undefined);
  const blocks = useMemo(() => (cache.current = mirrorBlocks(value, cache.current)), [value]);
  return (
    <div className="note-text note-mirror" aria-hidden="true">
      {blocks.blocks.map((block) => (
        <MirrorBlockText key={block.key} text={block.text} />
      ))}
    </div>
  );
}

export function NoteEditor({
  value,
  onChange,
  readOnly,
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
  const fontSize = preferences.fontSize;
  const lineHeight = noteLineHeight(fontSize);
  const scale = ink ? lineHeight / ink.unit : 1;

  const pageRef = useRef<HTMLDivElement | null>(null);
  const probeRef = useRef<HTMLSpanElement | null>(null);
  const ownTextarea = useRef<HTMLTextAreaElement | null>(null);
  const livePathRef = useRef<SVGPathElement | null>(null);
  const [baselineOffset, setBaselineOffset] = useState(0);
  const [raisedHeight, setRaisedHeight] = useState(0);

  const setScroller = useCallback((element: HTMLDivElement | null) => assignRef(scrollerRef, element), [scrollerRef]);
  const setTextarea = useCallback(
    (element: HTMLTextAreaElement | null) => {
      ownTextarea.current = element;
      assignRef(textareaRef, element);
    },
    [textareaRef],
  );

  // The text area is driven by hand rather than as a controlled input: React also rewrites a
  // controlled text area's default text (its child node) on every keystroke, a second copy of
  // the whole note per key. `shown` is what the element holds, so nothing reads it back.
  const [initialText] = useState(value);
  const shown = useRef(value);
  useLayoutEffect(() => {
    const textarea = ownTextarea.current;
    if (textarea && shown.current !== value) {
      textarea.value = value;
      shown.current = value;
    }
  }, [value]);

  const hidden = useInkGestures(pageRef, livePathRef, { ink, inkEnabled, brush, drawAnyPointer, onInkChange, scale });

  useLayoutEffect(() => {
    const page = pageRef.current;
    const probe = probeRef.current;
    if (!page || !probe) return;
    setBaselineOffset(probe.getBoundingClientRect().bottom - page.getBoundingClientRect().top);
  }, [lineHeight, fontSize]);

  // The mirror sizes the page; this only catches the rare text the text area wraps taller.
  useLayoutEffect(() => {
    const textarea = ownTextarea.current;
    if (!textarea) return;
    if (textarea.scrollHeight > textarea.clientHeight) setRaisedHeight(textarea.scrollHeight);
    else if (raisedHeight !== 0 && value === '') setRaisedHeight(0);
    if (textarea.scrollTop !== 0) textarea.scrollTop = 0;
  }, [value, fontSize, raisedHeight]);

  // Walking every stroke point is kept off the typing path: only a new drawing or size re-measures.
  const drawingHeight = useMemo(() => inkDrawingHeight(ink, lineHeight), [ink, lineHeight]);
  const minHeight = Math.max(raisedHeight, drawingHeight + 12 * lineHeight);

  const pageStyle = useMemo(
    () =>
      ({
        '--note-font': `${fontSize}px`,
        '--note-line': `${lineHeight}px`,
        minHeight: `${minHeight}px`,
        ...noteGridStyle(preferences.background, lineHeight, baselineOffset),
      }) as CSSProperties,
    [fontSize, lineHeight, minHeight, preferences.background, baselineOffset],
  );

  return (
    <div
      ref={setScroller}
      className={`flex flex-col overflow-y-auto overflow-x-hidden bg-white dark:bg-slate-900 ${className ?? ''}`}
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
        <HeightMirror value={value} />
        <textarea
          ref={setTextarea}
          className="note-text note-input"
          defaultValue={initialText}
          spellCheck
          readOnly={readOnly}
          onChange={(event) => {
            shown.current = event.target.value;
            onChange(shown.current);
          }}
          onSelect={onRememberState}
          onBlur={onRememberState}
        />
        <InkLayer ink={ink} hidden={hidden} scale={scale} brush={brush} livePathRef={livePathRef} />
      </div>
    </div>
  );
}
