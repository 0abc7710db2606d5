// A drawing of many thousand strokes costs the engine its outlines, elements and paint for all of
// them, though a screen shows a few. Only strokes that reach into a band around the visible part
// of the page are drawn; the band moves on in steps as the page scrolls.
import { useLayoutEffect, useState, type RefObject } from 'react';
import type { InkStroke } from './document';

/** A stretch of the page from `top` to `bottom`, in ink units. */
export interface Band {
  top: number;
  bottom: number;
}

const extents = new WeakMap<InkStroke, Band>();

/** How far a stroke reaches up and down, its width included; strokes never change, so it is kept. */
export function strokeExtent(stroke: InkStroke): Band {
  let extent = extents.get(stroke);
  if (extent) return extent;
  let top = Infinity;
  let bottom = -Infinity;
  const points = stroke.points;
  for (let i = 1; i < points.length; i += 3) {
    if (points[i] < top) top = points[i];
    if (points[i] > bottom) bottom = points[i];
  }
  // A highlighter's outline is five brush sizes wide; half of that is all it reaches past a point.
  const reach = stroke.size * 3;
  extent = top > bottom ? { top: 0, bottom: 0 } : { top: top - reach, bottom: bottom + reach };
  extents.set(stroke, extent);
  return extent;
}

const none: readonly InkStroke[] = [];

/**
 * The strokes that reach into `band`, in drawing order: all of them for null (no band known),
 * none while the band is still unmeasured.
 */
export function strokesIn(strokes: readonly InkStroke[], band: Band | null | undefined): readonly InkStroke[] {
  if (band === undefined) return none;
  if (band === null) return strokes;
  return strokes.filter((stroke) => reaches(stroke, band));
}

/** Whether the stroke reaches into `band`. */
export function reaches(stroke: InkStroke, band: Band): boolean {
  const extent = strokeExtent(stroke);
  return extent.bottom >= band.top && extent.top <= band.bottom;
}

/**
 * The band the scroller shows, with one screen's height above and below it, in ink units; it
 * moves in steps of half a screen, so most scrolling changes nothing. Null until the scroller
 * has a height (then every stroke is drawn).
 */
export function shownBand(scrollTop: number, viewHeight: number, scale: number): Band | null {
  if (viewHeight <= 0 || scale <= 0) return null;
  const step = viewHeight / 2;
  const top = Math.floor((scrollTop - viewHeight) / step) * step;
  const bottom = Math.ceil((scrollTop + 2 * viewHeight) / step) * step;
  return { top: Math.max(0, top) / scale, bottom: bottom / scale };
}

/** The stretch the scroller shows now, in ink units; null until it has a height. */
export function viewBand(scroller: HTMLElement | null, scale: number): Band | null {
  if (!scroller || scroller.clientHeight <= 0 || scale <= 0) return null;
  return { top: scroller.scrollTop / scale, bottom: (scroller.scrollTop + scroller.clientHeight) / scale };
}

function sameBand(a: Band | null | undefined, b: Band | null): boolean {
  return a === b || (a != null && b !== null && a.top === b.top && a.bottom === b.bottom);
}

/**
 * Follows `shownBand` of the scroller as it scrolls and resizes, at most once a frame. Undefined
 * until first measured, before the first paint, so a drawing is never drawn whole first.
 */
export function useShownBand(scrollerRef: RefObject<HTMLElement | null>, scale: number): Band | null | undefined {
  const [band, setBand] = useState<Band | null | undefined>(undefined);
  useLayoutEffect(() => {
    const scroller = scrollerRef.current;
    if (!scroller) return;
    let frame = 0;
    const update = () => {
      frame = 0;
      const next = shownBand(scroller.scrollTop, scroller.clientHeight, scale);
      setBand((current) => (sameBand(current, next) ? current : next));
    };
    const later = () => {
      if (frame === 0) frame = requestAnimationFrame(update);
    };
    update();
    scroller.addEventListener('scroll', later, { passive: true });
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(later);
    observer?.observe(scroller);
    return () => {
      cancelAnimationFrame(frame);
      scroller.removeEventListener('scroll', later);
      observer?.disconnect();
    };
  }, [scrollerRef, scale]);
  return band;
}
