import { useEffect, useRef, useState, type RefObject } from 'react';
import type { Brush, InkDocument, InkStroke } from './document';
import { eraserRadius, strokeHitTest, strokeSvgPath } from './stroke';

export interface InkInputs {
  ink: InkDocument | null;
  inkEnabled: boolean;
  brush: Brush;
  drawAnyPointer: boolean;
  onInkChange: (strokes: InkStroke[]) => void;
  /** Page pixels per ink unit. */
  scale: number;
}

interface Gesture {
  pointerId: number;
  points: number[];
  erasing: boolean;
  simulated: boolean;
  removed: Set<string>;
  frame: number | null;
}

const noneHidden: ReadonlySet<string> = new Set();

function round(value: number, decimals: number): number {
  const factor = 10 ** decimals;
  return Math.round(value * factor) / factor;
}

function newStrokeId(): string {
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 8)}`;
}

function canDraw(inputs: InkInputs): boolean {
  return inputs.inkEnabled && inputs.ink !== null;
}

/** Adds the pointer's place to the gesture; true when an erase hit strokes it had not hit yet. */
function takePoint(active: Gesture, event: PointerEvent, rect: DOMRect, inputs: InkInputs): boolean {
  const { ink, scale } = inputs;
  const x = round((event.clientX - rect.left) / scale, 1);
  const y = round((event.clientY - rect.top) / scale, 1);
  if (!active.erasing) {
    active.points.push(x, y, event.pressure ? round(event.pressure, 2) : 0.5);
    return false;
  }
  let added = false;
  for (const stroke of ink?.strokes ?? []) {
    if (active.removed.has(stroke.id)) continue;
    if (strokeHitTest(stroke, x, y, eraserRadius)) {
      active.removed.add(stroke.id);
      added = true;
    }
  }
  return added;
}

/** Writes what an ended gesture did: the strokes it erased gone, or its stroke added. */
function finishGesture(ended: Gesture, inputs: InkInputs): void {
  const { ink, brush, onInkChange } = inputs;
  if (ended.erasing) {
    if (ended.removed.size > 0 && ink) onInkChange(ink.strokes.filter((stroke) => !ended.removed.has(stroke.id)));
    return;
  }
  // A brush switched to the eraser before the pointer lifted means the stroke is unwanted.
  if (ended.points.length === 0 || brush.tool === 'eraser' || !ink) return;
  const stroke: InkStroke = {
    id: newStrokeId(),
    tool: brush.tool,
    color: brush.color,
    size: brush.size,
    ...(ended.simulated ? { simulated: true as const } : {}),
    points: ended.points,
  };
  onInkChange([...ink.strokes, stroke]);
}

/**
 * Pointer handling of the drawing layer. Listeners are attached once and read the latest props
 * through a ref, so a re-render never drops a gesture; points collect outside React state and
 * the live path is written straight into its element, so drawing re-renders nothing until the
 * stroke ends. Returns the ids of saved strokes that the current erase gesture has hit.
 */
export function useInkGestures(
  pageRef: RefObject<HTMLElement | null>,
  livePathRef: RefObject<SVGPathElement | null>,
  inputs: InkInputs,
): ReadonlySet<string> {
  const latest = useRef(inputs);
  latest.current = inputs;
  const [hidden, setHidden] = useState<ReadonlySet<string>>(noneHidden);

  useEffect(() => {
    const page = pageRef.current;
    if (!page) return;
    let gesture: Gesture | null = null;

    const mayStart = (event: PointerEvent) => {
      const current = latest.current;
      if (!canDraw(current)) return false;
      if (event.pointerType === 'pen') return true;
      return current.drawAnyPointer && event.isPrimary && event.button === 0;
    };

    const processPoint = (active: Gesture, event: PointerEvent, rect: DOMRect) => {
      if (takePoint(active, event, rect, latest.current)) setHidden(new Set(active.removed));
    };

    const drawLive = () => {
      if (!gesture) return;
      gesture.frame = null;
      const { brush } = latest.current;
      if (brush.tool === 'eraser') return;
      livePathRef.current?.setAttribute(
        'd',
        strokeSvgPath(gesture.points, brush.tool, brush.size, gesture.simulated, false),
      );
    };

    const onPointerDown = (event: PointerEvent) => {
      if (gesture || !mayStart(event)) return;
      event.preventDefault();
      event.stopPropagation();
      gesture = {
        pointerId: event.pointerId,
        points: [],
        erasing: latest.current.brush.tool === 'eraser',
        simulated: event.pointerType !== 'pen',
        removed: new Set(),
        frame: null,
      };
      try {
        page.setPointerCapture(event.pointerId);
      } catch {
        // The stroke still works without capture while the pointer stays over the page.
      }
      processPoint(gesture, event, page.getBoundingClientRect());
      drawLive();
    };

    const onPointerMove = (event: PointerEvent) => {
      if (!gesture || event.pointerId !== gesture.pointerId) return;
      event.preventDefault();
      const rect = page.getBoundingClientRect();
      const coalesced = typeof event.getCoalescedEvents === 'function' ? event.getCoalescedEvents() : [];
      if (coalesced.length > 0) for (const sample of coalesced) processPoint(gesture, sample, rect);
      else processPoint(gesture, event, rect);
      if (gesture.frame === null) gesture.frame = requestAnimationFrame(drawLive);
    };

    const onPointerEnd = (event: PointerEvent) => {
      if (!gesture || event.pointerId !== gesture.pointerId) return;
      const ended = gesture;
      gesture = null;
      if (ended.frame !== null) cancelAnimationFrame(ended.frame);
      livePathRef.current?.removeAttribute('d');
      finishGesture(ended, latest.current);
      if (ended.erasing) setHidden(noneHidden);
    };

    const onTouch = (event: TouchEvent) => {
      if (gesture) {
        event.preventDefault();
        return;
      }
      const current = latest.current;
      if (!canDraw(current)) return;
      const stylus = Array.from(event.changedTouches).some(
        (touch) => (touch as Touch & { touchType?: string }).touchType === 'stylus',
      );
      if (stylus || current.drawAnyPointer) event.preventDefault();
    };

    const onMouseDown = (event: MouseEvent) => {
      const current = latest.current;
      if (canDraw(current) && current.drawAnyPointer) event.preventDefault();
    };

    const capture = { capture: true };
    const active = { capture: true, passive: false };
    const listeners: [string, (event: never) => void, AddEventListenerOptions][] = [
      ['pointerdown', onPointerDown, capture],
      ['pointermove', onPointerMove, capture],
      ['pointerup', onPointerEnd, capture],
      ['pointercancel', onPointerEnd, capture],
      ['touchstart', onTouch, active],
      ['touchmove', onTouch, active],
      ['mousedown', onMouseDown, capture],
    ];
    for (const [type, listener, options] of listeners) page.addEventListener(type, listener as EventListener, options);
    return () => {
      if (gesture?.frame != null) cancelAnimationFrame(gesture.frame);
      for (const [type, listener, options] of listeners) page.removeEventListener(type, listener as EventListener, options);
    };
  }, [pageRef, livePathRef]);

  return hidden;
}
