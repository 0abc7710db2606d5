import { memo } from 'react';
import type { InkStroke } from './document';
import { strokeFill, strokeOpacity, strokeSvgPath } from './stroke';

// Kept per stroke object, so a stroke scrolled out of the drawn band and back is not outlined again.
const outlines = new WeakMap<InkStroke, string>();

/** Whether the stroke's outline is made already, so drawing it again costs no outlining. */
export function hasOutline(stroke: InkStroke): boolean {
  return outlines.has(stroke);
}

/** The stroke's SVG outline, made once per stroke object. */
export function outlineOf(stroke: InkStroke): string {
  let d = outlines.get(stroke);
  if (d === undefined) {
    d = strokeSvgPath(stroke.points, stroke.tool, stroke.size, stroke.simulated === true, true);
    outlines.set(stroke, d);
  }
  return d;
}

/** One saved stroke; its outline is computed again only when the stroke object is replaced. */
export const InkStrokePath = memo(function InkStrokePath({ stroke }: { stroke: InkStroke }) {
  const d = outlineOf(stroke);
  return <path d={d} fill={strokeFill(stroke.color)} opacity={strokeOpacity(stroke.tool)} />;
});
