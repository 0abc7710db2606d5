import { memo, useMemo } from 'react';
import type { InkStroke } from './document';
import { strokeFill, strokeOpacity, strokeSvgPath } from './stroke';

/** One saved stroke; its outline is computed again only when the stroke object is replaced. */
export const InkStrokePath = memo(function InkStrokePath({ stroke }: { stroke: InkStroke }) {
  const d = useMemo(
    () => strokeSvgPath(stroke.points, stroke.tool, stroke.size, stroke.simulated === true, true),
    [stroke],
  );
  return <path d={d} fill={strokeFill(stroke.color)} opacity={strokeOpacity(stroke.tool)} />;
});
