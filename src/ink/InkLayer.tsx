import { memo, useEffect, useMemo, useState, type Ref, type RefObject } from 'react';
import type { Brush, InkDocument, InkStroke } from './document';
import { hasOutline, InkStrokePath, outlineOf } from './InkStrokePath';
import { reaches, strokesIn, viewBand, type Band } from './shownStrokes';
import { strokeFill, strokeOpacity } from './stroke';

// While there is something to draw over, each layer is composited on its own, so a live
// stroke's frame repaints neither the saved strokes nor the text below them. Otherwise the two
// page-sized layers would be composed again on every frame for nothing, the caret's blinks
// included: most notes have no drawing, and an idle note would cost half as much again.
const layerClass = 'pointer-events-none absolute inset-0 h-full w-full';
const compositedClass = `${layerClass} will-change-transform`;

const noStrokes: readonly InkStroke[] = [];

/** About as many outlines as one task can make while frames and keys still come through. */
const outlinesPerTask = 100;

/**
 * The strokes of `band`. When more of them are still to be outlined than a task should take (a
 * drawing just opened, a jump far down the page), only those in view and those outlined already
 * are drawn, and the rest are outlined a task at a time, each task drawing what it made.
 */
function useDrawnStrokes(
  strokes: readonly InkStroke[],
  band: Band | null | undefined,
  scrollerRef: RefObject<HTMLElement | null>,
  scale: number,
): readonly InkStroke[] {
  const near = useMemo(() => strokesIn(strokes, band), [strokes, band]);
  const [made, setMade] = useState(0);
  let waiting = 0;
  for (let i = 0; i < near.length && waiting <= outlinesPerTask; i++) if (!hasOutline(near[i])) waiting++;
  const view = waiting > outlinesPerTask ? viewBand(scrollerRef.current, scale) : null;
  const shown = view ? near.filter((stroke) => hasOutline(stroke) || reaches(stroke, view)) : near;
  const partial = shown !== near;
  useEffect(() => {
    if (!partial) return;
    const timer = setTimeout(() => {
      let count = 0;
      for (let i = 0; i < near.length && count < outlinesPerTask; i++) {
        if (hasOutline(near[i])) continue;
        outlineOf(near[i]);
        count++;
      }
      setMade((value) => value + count);
    });
    return () => clearTimeout(timer);
  }, [partial, near, made]);
  return shown;
}

const SavedStrokes = memo(function SavedStrokes({
  ink,
  hidden,
  scale,
  band,
  composited,
  scrollerRef,
}: {
  ink: InkDocument | null;
  hidden: ReadonlySet<string>;
  scale: number;
  band: Band | null | undefined;
  composited: boolean;
  scrollerRef: RefObject<HTMLElement | null>;
}) {
  const shown = useDrawnStrokes(ink?.strokes ?? noStrokes, band, scrollerRef, scale);
  return (
    <svg className={composited ? compositedClass : layerClass} aria-hidden="true" data-ink="saved">
      <g transform={`scale(${scale})`}>
        {shown.map((stroke) => (hidden.has(stroke.id) ? null : <InkStrokePath key={stroke.id} stroke={stroke} />))}
      </g>
    </svg>
  );
});

/**
 * The drawing over the note page, of the strokes near what the scroller shows. The live stroke sits in an SVG of its own: rewriting a path
 * among thousands of saved ones makes the browser repaint all of them on every pointer frame.
 */
export const InkLayer = memo(function InkLayer({
  ink,
  hidden,
  scale,
  brush,
  livePathRef,
  band,
  drawing,
  scrollerRef,
}: {
  ink: InkDocument | null;
  hidden: ReadonlySet<string>;
  scale: number;
  brush: Brush;
  livePathRef: Ref<SVGPathElement>;
  /** The stretch of the page whose strokes are drawn (`useShownBand`). */
  band: Band | null | undefined;
  /** Any pointer draws now; otherwise only a pen does, and only over a document. */
  drawing: boolean;
  /** The scroller the band follows: what it shows now is drawn first. */
  scrollerRef: RefObject<HTMLElement | null>;
}) {
  // Without saved strokes and outside the drawing mode, a pen's first stroke is painted with
  // the page; from then on there are strokes, and both layers are composited again.
  const composited = drawing || (ink !== null && ink.strokes.length > 0);
  return (
    <>
      <SavedStrokes ink={ink} hidden={hidden} scale={scale} band={band} composited={composited} scrollerRef={scrollerRef} />
      <svg className={composited ? compositedClass : layerClass} aria-hidden="true" data-ink="live">
        <g transform={`scale(${scale})`}>
          <path ref={livePathRef} fill={strokeFill(brush.color)} opacity={strokeOpacity(brush.tool)} />
        </g>
      </svg>
    </>
  );
});
