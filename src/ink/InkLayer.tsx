import { memo, useMemo, type Ref } from 'react';
import type { Brush, InkDocument } from './document';
import { InkStrokePath } from './InkStrokePath';
import { strokesIn, type Band } from './shownStrokes';
import { strokeFill, strokeOpacity } from './stroke';

// While there is something to draw over, each layer is composited on its own, so a live
// stroke's frame repaints neither the saved strokes nor the text below them. Otherwise the two
// page-sized layers would be composed again on every frame for nothing, the caret's blinks
// included: most notes have no drawing, and an idle note would cost half as much again.
const layerClass = 'pointer-events-none absolute inset-0 h-full w-full';
const compositedClass = `${layerClass} will-change-transform`;

const SavedStrokes = memo(function SavedStrokes({
  ink,
  hidden,
  scale,
  band,
  composited,
}: {
  ink: InkDocument | null;
  hidden: ReadonlySet<string>;
  scale: number;
  band: Band | null | undefined;
  composited: boolean;
}) {
  const shown = useMemo(() => strokesIn(ink?.strokes ?? [], band), [ink, band]);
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
}) {
  // Without saved strokes and outside the drawing mode, a pen's first stroke is painted with
  // the page; from then on there are strokes, and both layers are composited again.
  const composited = drawing || (ink !== null && ink.strokes.length > 0);
  return (
    <>
      <SavedStrokes ink={ink} hidden={hidden} scale={scale} band={band} composited={composited} />
      <svg className={composited ? compositedClass : layerClass} aria-hidden="true" data-ink="live">
        <g transform={`scale(${scale})`}>
          <path ref={livePathRef} fill={strokeFill(brush.color)} opacity={strokeOpacity(brush.tool)} />
        </g>
      </svg>
    </>
  );
});
