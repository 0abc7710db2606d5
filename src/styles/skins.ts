import type { CSSProperties } from 'react';

// Skins and note-page preferences belong to the device, not to the Workspace: they live in
// local storage and never travel with a backup.

export type SkinMode = 'dark' | 'light';

export interface Skin {
  id: string;
  name: string;
  mode: SkinMode;
  /** Page background, surface and accent, shown side by side as a preview. */
  swatch: readonly [string, string, string];
}

// The pre-boot script in index.html carries its own copy of the dark and light id sets (it runs
// before this bundle); a test keeps the two in step.
export const skins: readonly Skin[] = [
  { id: 'midnight', name: 'Midnight', mode: 'dark', swatch: ['#020617', '#0f172a', '#3b82f6'] },
  { id: 'graphite-orange', name: 'Graphite Orange', mode: 'dark', swatch: ['#18181b', '#232326', '#f59e33'] },
  { id: 'noir-red', name: 'Noir Red', mode: 'dark', swatch: ['#0a0a0a', '#1c1c1c', '#ff2924'] },
  { id: 'obsidian-violet', name: 'Obsidian Violet', mode: 'dark', swatch: ['#1e1e1e', '#262626', '#8b5cf6'] },
  { id: 'daylight', name: 'Daylight', mode: 'light', swatch: ['#f8fafc', '#ffffff', '#3b82f6'] },
  { id: 'white', name: 'White', mode: 'light', swatch: ['#ffffff', '#ffffff', '#262626'] },
  { id: 'paper', name: 'Paper', mode: 'light', swatch: ['#f5f5f0', '#ffffff', '#ea7a14'] },
  { id: 'violet-light', name: 'Violet Light', mode: 'light', swatch: ['#f6f6f6', '#ffffff', '#7c3aed'] },
];

export const skinStorageKey = 'harrowmere-skin-v1';
/** The skin last on screen, chosen or not: the next start paints its first frame with it. */
export const shownSkinStorageKey = 'harrowmere-shown-skin-v1';

const midnight = skins[0];
const daylight = skins[4];

/**
 * A stored skin id always wins; the Workspace theme only picks between the two default skins
 * while no known id is stored (for example an id written by another build).
 */
export function resolveSkin(storedId: string | null | undefined, theme: unknown): Skin {
  const stored = skins.find((skin) => skin.id === storedId);
  if (stored) return stored;
  return theme === 'light' ? daylight : midnight;
}

export type NotePageBackground = 'none' | 'squares' | 'lines' | 'dots';

export interface NotePage {
  background: NotePageBackground;
  /** Whole CSS pixels, notePageFontSizeMin..notePageFontSizeMax. */
  fontSize: number;
}

export const notePageBackgrounds: readonly { id: NotePageBackground; label: string }[] = [
  { id: 'none', label: 'Plain' },
  { id: 'squares', label: 'Squares' },
  { id: 'lines', label: 'Lines' },
  { id: 'dots', label: 'Dots' },
];

export const notePageFontSizeMin = 12;
export const notePageFontSizeMax = 24;
export const defaultNotePageFontSize = 15;
export const notePageStorageKey = 'harrowmere-note-page-v1';

export function defaultNotePage(): NotePage {
  return { background: 'none', fontSize: defaultNotePageFontSize };
}

function isNotePageBackground(value: unknown): value is NotePageBackground {
  return notePageBackgrounds.some((entry) => entry.id === value);
}

/** Reads the stored note page leniently: anything unusable falls back field by field. */
export function parseNotePage(text: string | null | undefined): NotePage {
  if (!text) return defaultNotePage();
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return defaultNotePage();
  }
  if (parsed === null || parsed === undefined) return defaultNotePage();
  const record = parsed as { background?: unknown; fontSize?: unknown };
  const background = isNotePageBackground(record.background) ? record.background : 'none';
  const raw = record.fontSize;
  const size = typeof raw === 'number' && Number.isFinite(raw) ? Math.round(raw) : defaultNotePageFontSize;
  return {
    background,
    fontSize: Math.min(notePageFontSizeMax, Math.max(notePageFontSizeMin, size)),
  };
}

/** Always even, so that half a line (the dot offset) is a whole pixel. */
export function noteLineHeight(fontSize: number): number {
  return Math.round((fontSize * 1.85) / 2) * 2;
}

const gridLines = 'linear-gradient(to bottom, var(--note-grid) 1px, transparent 1px)';
const gridColumns = 'linear-gradient(to right, var(--note-grid) 1px, transparent 1px)';
const gridDots = 'radial-gradient(circle, var(--note-grid) 1.2px, transparent 1.7px)';

function px(value: number): string {
  // `${-0}` would print "0" anyway, but normalise so callers never see "-0px".
  return `${value === 0 ? 0 : value}px`;
}

/**
 * Inline background of the note page. The offset is where the first text baseline sits, so
 * rules and dots line up with the text rather than with the top of the page.
 */
export function noteGridStyle(
  background: NotePageBackground | string,
  lineHeight: number,
  baselineOffset: number,
): CSSProperties {
  if (background === 'none') return {};
  const line = lineHeight;
  const offset = ((baselineOffset % line) + line) % line;
  if (background === 'dots') {
    return {
      backgroundImage: gridDots,
      backgroundSize: `${px(line)} ${px(line)}`,
      backgroundPosition: `${px(line / 2)} ${px(offset - line / 2)}`,
    };
  }
  if (background === 'lines') {
    return {
      backgroundImage: gridLines,
      backgroundSize: `100% ${px(line)}`,
      backgroundPosition: `0 ${px(offset)}`,
    };
  }
  return {
    backgroundImage: `${gridLines}, ${gridColumns}`,
    backgroundSize: `${px(line)} ${px(line)}`,
    backgroundPosition: `0 ${px(offset)}`,
  };
}
