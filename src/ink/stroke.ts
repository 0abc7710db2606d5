import { getStroke } from 'perfect-freehand';
import type { InkDocument, InkStroke, InkTool } from './document';

/** Eraser reach in ink units, on top of the stroke's own half-width allowance. */
export const eraserRadius = 10;
export const highlighterOpacity = 0.35;

export function strokeOpacity(tool: string): number {
  return tool === 'highlighter' ? highlighterOpacity : 1;
}

/** "auto" follows the page's text colour, so a drawing stays legible in either mode. */
export function strokeFill(color: string): string {
  return color === 'auto' ? 'currentColor' : color;
}

export function strokeOutline(
  points: readonly number[],
  tool: InkTool | string,
  size: number,
  simulated: boolean,
  last: boolean,
): number[][] {
  const input: number[][] = [];
  for (let i = 0; i + 2 < points.length; i += 3) input.push([points[i], points[i + 1], points[i + 2]]);
  if (tool === 'highlighter') {
    return getStroke(input, { size: size * 5, thinning: 0, smoothing: 0.6, streamline: 0.5, simulatePressure: false, last });
  }
  return getStroke(input, {
    size: size * 1.4,
    thinning: 0.6,
    smoothing: 0.5,
    streamline: 0.35,
    simulatePressure: simulated,
    last,
  });
}

/**
 * `value` rounded to two decimals, written as String() writes that rounded number (-0 as "0"),
 * but from whole hundredths: turning a fraction into its shortest text costs far more, and a
 * drawing's first paint writes hundreds of thousands of them.
 */
function shortest(value: number): string {
  let hundredths = Math.round(value * 100);
  if (hundredths === 0) return '0';
  let sign = '';
  if (hundredths < 0) {
    sign = '-';
    hundredths = -hundredths;
  }
  const whole = Math.floor(hundredths / 100);
  const rest = hundredths - whole * 100;
  if (rest === 0) return sign + whole;
  if (rest % 10 === 0) return `${sign}${whole}.${rest / 10}`;
  return `${sign}${whole}${rest < 10 ? '.0' : '.'}${rest}`;
}

/** Closed quadratic path through the outline's midpoints; empty when there is nothing to fill. */
export function strokeSvgPath(
  points: readonly number[],
  tool: InkTool | string,
  size: number,
  simulated: boolean,
  last = true,
): string {
  const outline = strokeOutline(points, tool, size, simulated, last);
  if (outline.length < 3) return '';
  let path = `M${shortest(outline[0][0])} ${shortest(outline[0][1])}Q`;
  for (let i = 0; i < outline.length; i++) {
    const [x, y] = outline[i];
    const [nx, ny] = outline[(i + 1) % outline.length];
    path += `${shortest(x)} ${shortest(y)} ${shortest((x + nx) / 2)} ${shortest((y + ny) / 2)} `;
  }
  return `${path}Z`;
}

/** Whether (x, y) lies within `radius` plus the stroke's own width of any of its segments. */
export function strokeHitTest(stroke: Pick<InkStroke, 'tool' | 'size' | 'points'>, x: number, y: number, radius: number): boolean {
  const reach = radius + (stroke.tool === 'highlighter' ? stroke.size * 2.5 : stroke.size);
  const reach2 = reach * reach;
  const points = stroke.points;
  const count = Math.floor(points.length / 3);
  for (let i = 0; i < count; i++) {
    const xi = points[i * 3];
    const yi = points[i * 3 + 1];
    const j = i + 1 < count ? i + 1 : i;
    const dx = points[j * 3] - xi;
    const dy = points[j * 3 + 1] - yi;
    const length2 = dx * dx + dy * dy;
    let t = length2 === 0 ? 0 : ((x - xi) * dx + (y - yi) * dy) / length2;
    t = Math.max(0, Math.min(1, t));
    const px = xi + t * dx - x;
    const py = yi + t * dy - y;
    if (px * px + py * py <= reach2) return true;
  }
  return false;
}

// A stroke's lowest point, kept per stroke: a new stroke over thousands then costs a look at each
// rather than at each of their points.
const lowestPoints = new WeakMap<InkStroke, number>();

function lowestPoint(stroke: InkStroke): number {
  let lowest = lowestPoints.get(stroke);
  if (lowest === undefined) {
    lowest = -Infinity;
    const points = stroke.points;
    for (let i = 1; i < points.length; i += 3) if (points[i] > lowest) lowest = points[i];
    lowestPoints.set(stroke, lowest);
  }
  return lowest;
}

/** The lowest point of the drawing in page pixels, so the page can stay taller than the ink. */
export function inkDrawingHeight(document: InkDocument | null | undefined, lineHeight: number): number {
  if (!document) return 0;
  let lowest = -Infinity;
  for (const stroke of document.strokes) {
    const point = lowestPoint(stroke);
    if (point > lowest) lowest = point;
  }
  return lowest === -Infinity ? 0 : lowest * (lineHeight / document.unit);
}
