// A note's drawing and the device's brush. The drawing is stored as JSON text the native side
// never reads, so this page is the only guard of its format.

export type InkTool = 'pen' | 'highlighter';

export interface InkStroke {
  id: string;
  tool: InkTool;
  color: string;
  size: number;
  /** Present, and true, only for strokes drawn with a finger or the mouse. */
  simulated?: true;
  /** x, y, pressure, x, y, pressure, … in ink units from the page's top left. */
  points: number[];
  /** Members written by other builds travel along untouched. */
  [member: string]: unknown;
}

export interface InkDocument {
  format: 'harrowmere-ink';
  version: 1;
  /** The note line height when the drawing began; strokes scale by current line height / unit. */
  unit: number;
  strokes: InkStroke[];
}

export function newInkDocument(unit: number): InkDocument {
  return { format: 'harrowmere-ink', version: 1, unit, strokes: [] };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// JSON.parse reads 1e999 as Infinity, which JSON.stringify writes back as null: accepting it
// would make the next save destroy the whole drawing.
function isFiniteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

function isStroke(value: unknown): value is InkStroke {
  if (!isRecord(value)) return false;
  const { id, tool, color, size, points } = value;
  return (
    (tool === 'pen' || tool === 'highlighter') &&
    typeof id === 'string' &&
    typeof color === 'string' &&
    isFiniteNumber(size) &&
    Array.isArray(points) &&
    points.length % 3 === 0 &&
    points.every(isFiniteNumber)
  );
}

/**
 * The drawing stored for a note, or null when any part of it is unusable. Null means the caller
 * must leave the file alone: a partial reading saved back would lose strokes for good.
 */
export function parseInkDocument(text: string): InkDocument | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isRecord(parsed)) return null;
  const { format, unit, strokes } = parsed;
  if (format !== 'harrowmere-ink' || !isFiniteNumber(unit) || unit <= 0 || !Array.isArray(strokes)) return null;
  if (!strokes.every(isStroke)) return null;
  return { format: 'harrowmere-ink', version: 1, unit, strokes };
}

export type BrushTool = InkTool | 'eraser';

export interface Brush {
  tool: BrushTool;
  color: string;
  size: number;
}

export const brushColors: readonly string[] = ['auto', '#ef4444', '#f59e0b', '#22c55e', '#3b82f6', '#a855f7'];
export const brushSizes: readonly number[] = [2, 3, 5];
export const brushStorageKey = 'harrowmere-ink-brush-v1';

export function defaultBrush(): Brush {
  return { tool: 'pen', color: 'auto', size: 3 };
}

/** Converting a stored value can throw (an object whose toString is not callable). */
function readAs<T>(convert: (value: unknown) => T, value: unknown): T | undefined {
  try {
    return convert(value);
  } catch {
    return undefined;
  }
}

/** Reads the stored brush field by field; it never throws, since the Notes view calls it at start. */
export function parseBrush(text: string | null | undefined): Brush {
  const brush = defaultBrush();
  if (!text) return brush;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return brush;
  }
  if (!isRecord(parsed)) return brush;
  if (parsed.tool === 'highlighter' || parsed.tool === 'eraser') brush.tool = parsed.tool;
  const color = readAs(String, parsed.color);
  if (color !== undefined && brushColors.includes(color)) brush.color = color;
  const size = readAs(Number, parsed.size);
  if (size !== undefined && brushSizes.includes(size)) brush.size = size;
  return brush;
}
