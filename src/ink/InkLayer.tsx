import { memo, useMemo, type Ref } from 'react';
import type { Brush, InkDocument } from './document';
import { InkStrokePath } from './InkStrokePath';
import { strokesIn, type Band } from './shownStrokes';
import { strokeFill, strokeOpacity } from './stroke';

// Each layer is composited on its own, so a live stroke's frame repaints neither the saved
// strokes nor the text below them.
const layerClass = 'pointer-events-none absolute inset-0 h-full w-full will-change-transform';

const SavedStrokes = memo(function SavedStrokes({
  ink,
  hidden,
  scale,
  band,
}: {
  ink: InkDocument | null;
  hidden: ReadonlySet<string>;
  scale: number;
  band: Band | null | undefined;
}) {
  const shown = useMemo(() => strokesIn(ink?.strokes ?? [], band), [ink, band]);
  return (
    <svg className={layerClass} aria-hidden="true" data-ink="saved">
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
}: {
  ink: InkDocument | null;
  hidden: ReadonlySet<string>;
  scale: number;
  brush: Brush;
  livePathRef: Ref<SVGPathElement>;
  /** The stretch of the page whose strokes are drawn (`useShownBand`). */
  band: Band | null | undefined;
}) {
  return (
    <>
      <SavedStrokes ink={ink} hidden={hidden} scale={scale} band={band} />
      <svg className={layerClass} aria-hidden="true" data-ink="live">
        <g transform={`scale(${scale})`}>
          <path ref={livePathRef} fill={strokeFill(brush.color)} opacity={strokeOpacity(brush.tool)} />
        </g>
      </svg>
    </>
  );
});
