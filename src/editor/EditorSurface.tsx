import { memo, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type MutableRefObject } from 'react';
import type { Brush, InkDocument, InkStroke } from '../ink/document';
import { InkLayer } from '../ink/InkLayer';
import { useShownBand } from '../ink/shownStrokes';
import { inkDrawingHeight } from '../ink/stroke';
import { useInkGestures } from '../ink/useInkGestures';
import { noteGridStyle, noteLineHeight, type NotePage } from '../styles/skins';
import { pasteWithoutMark } from './pasted-text';
import { usePaneFit } from './usePaneFit';
import { useTextAreaInput } from './useTextAreaInput';
import { useTextHeight } from './useTextHeight';

export interface SurfaceProps {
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
 * Everything of the editor but the text. It is kept apart from the text so that a keystroke,
 * which the text area takes in by itself, re-renders none of it.
 */
export const EditorSurface = memo(function EditorSurface({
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

  const { textHeight, measure } = useTextHeight(ownTextarea, lineHeight, outsideChanges);
  useTextAreaInput(ownTextarea, shown, measure, onInput, onRefusedInput);

  // Walking every stroke point is kept off the typing path: only a new drawing or size re-measures.
  const drawingHeight = useMemo(() => inkDrawingHeight(ink, lineHeight), [ink, lineHeight]);
  const minHeight = Math.max(textHeight, drawingHeight + 12 * lineHeight);

  const { scrollerElement, scrollerRefs, fits } = usePaneFit(textHeight, drawingHeight, lineHeight, setScroller);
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
        <InkLayer
          ink={ink}
          hidden={hidden}
          scale={scale}
          brush={brush}
          livePathRef={livePathRef}
          band={band}
          drawing={inkEnabled && drawAnyPointer && ink !== null}
          scrollerRef={scrollerElement}
        />
      </div>
    </div>
  );
});
