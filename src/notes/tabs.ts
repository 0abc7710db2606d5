import type { ChangeCause, KeptText, NoteEncoding } from '../records/types';
import type { LineEnds } from './line-ends';
import { Refusal } from '../records/refusal';
import { normalizePath, remapPathPrefix, samePath } from '../paths/workspace-paths';
import type { InkDocument, InkStroke } from '../ink/document';

export type SaveState = 'idle' | 'saving' | 'saved' | 'failed';

export interface TabConflict {
  kind: 'changed' | 'removed';
  external: string;
  /** What removed the note, when the page knows (else another program did). */
  cause?: ChangeCause;
}

/**
 * The recovery copy of a tab whose text cannot be saved: the text it holds and where (null where
 * nothing keeps texts, a browser), or why it could not be made.
 */
export type TabKeeper = { content: string; kept: KeptText | null } | { content: string; error: string };

export interface NoteTab {
  path: string;
  content: string;
  savedContent: string;
  writable: boolean;
  readOnlyReason: string | null;
  encoding: NoteEncoding;
  saveState: SaveState;
  message: string | null;
  conflict: TabConflict | null;
  missing: boolean;
  cursorStart: number;
  cursorEnd: number;
  scrollTop: number;
  untitled: boolean;
  dailyDate: string | null;
  ink: InkDocument | null;
  inkSavedStrokes: readonly InkStroke[];
  /** The revision of the drawing file the tab's drawing was read from or last written as; null when there was none. */
  inkRevision: string | null;
  /** Why the drawing file could not be taken: drawing stays off, and this shows, while the tab is open. */
  inkNotice: string | null;
  /** The line ends of the note's file; `content` holds line feeds alone. */
  lineEnds: LineEnds;
  keeper: TabKeeper | null;
  /**
   * Bumped whenever the text is set by anything but the editor's text area (a text from outside,
   * undo, a format, a template): only then does the editor write the text into its text area.
   */
  textVersion: number;
  /**
   * Undo steps back past a text taken from disk since the last save: each gave back a whole
   * earlier text in place of another program's version, so the save that replaces that version
   * keeps it in recovery first.
   */
  undonePastDisk: number;
}

export interface OpenTabResult {
  tabs: NoteTab[];
  activePath: string;
  created: boolean;
}

/** A clean, writable, empty UTF-8 tab at `path`, with `fields` over it. */
export function blankTab(path: string, fields: Partial<NoteTab> = {}): NoteTab {
  return {
    path,
    content: '',
    savedContent: '',
    writable: true,
    readOnlyReason: null,
    encoding: 'utf-8',
    saveState: 'idle',
    message: null,
    conflict: null,
    missing: false,
    cursorStart: 0,
    cursorEnd: 0,
    scrollTop: 0,
    untitled: false,
    dailyDate: null,
    ink: null,
    inkSavedStrokes: [],
    inkRevision: null,
    inkNotice: null,
    lineEnds: 'lf',
    keeper: null,
    textVersion: 0,
    undonePastDisk: 0,
    ...fields,
  };
}

export function isDirty(tab: NoteTab): boolean {
  return tab.content !== tab.savedContent;
}

/**
 * Whether the tab holds text no save can take now: it changed outside, its file is gone, it
 * turned read-only, or its save failed. Such text is kept in a recovery copy.
 */
export function cannotBeSaved(tab: NoteTab): boolean {
  if (tab.untitled || !isDirty(tab)) return false;
  return tab.conflict !== null || tab.missing || !tab.writable || tab.saveState === 'failed';
}

export function remapTabPaths(tabs: readonly NoteTab[], from: string, to: string): NoteTab[] {
  return tabs.map((tab) => {
    const path = remapPathPrefix(tab.path, from, to);
    return path === null ? tab : { ...tab, path };
  });
}

export function openTab(tabs: readonly NoteTab[], tab: NoteTab): OpenTabResult {
  const open = tabs.find((candidate) => samePath(candidate.path, tab.path));
  if (open) return { tabs: [...tabs], activePath: open.path, created: false };
  return { tabs: [...tabs, tab], activePath: tab.path, created: true };
}

export function renameTabPath(tabs: readonly NoteTab[], from: string, to: string): NoteTab[] {
  return tabs.map((tab) => (samePath(tab.path, from) ? { ...tab, path: to } : tab));
}

export function removeTab(tabs: readonly NoteTab[], path: string): NoteTab[] {
  return tabs.filter((tab) => !samePath(tab.path, path));
}

export function nextActivePath(tabs: readonly NoteTab[], closing: string): string | null {
  const index = tabs.findIndex((tab) => samePath(tab.path, closing));
  if (index < 0) return tabs[0]?.path ?? null;
  return tabs[index + 1]?.path ?? tabs[index - 1]?.path ?? null;
}

export function cycleActivePath(
  tabs: readonly NoteTab[],
  active: string | null,
  direction: 'next' | 'previous',
): string | null {
  if (tabs.length < 2 || active === null) return active;
  const index = tabs.findIndex((tab) => samePath(tab.path, active));
  if (index < 0) return active;
  const step = direction === 'next' ? 1 : -1;
  return tabs[(index + step + tabs.length) % tabs.length].path;
}

export function applyExternalChange(tab: NoteTab, kind: string, text = ''): NoteTab {
  if (kind === 'removed') return { ...tab, conflict: { kind: 'removed', external: '' }, missing: true };
  // The disk holds just what the tab's text was based on (a folder moved away and back, a
  // touch, a re-read): there is nothing to choose between, and the typing goes on.
  if (text === tab.savedContent && tab.conflict?.kind !== 'changed') return { ...tab, conflict: null, missing: false };
  if (isDirty(tab)) return { ...tab, conflict: { kind: 'changed', external: text }, missing: false };
  if (text === tab.content) return { ...tab, savedContent: text, conflict: null, missing: false };
  return { ...tab, content: text, savedContent: text, conflict: null, missing: false, textVersion: tab.textVersion + 1 };
}

/** Whether a read of a note failed because nothing is at its path any more (it was moved or deleted). */
export function goneOnDisk(error: unknown): boolean {
  return error instanceof Refusal && error.kind === 'not-found';
}

export function findTab(tabs: readonly NoteTab[], path: string): NoteTab | undefined {
  return tabs.find((tab) => samePath(tab.path, path));
}

export { normalizePath, samePath };
