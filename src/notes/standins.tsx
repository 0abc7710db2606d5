// Temporary stand-ins for the editor and ink modules, behind the props those modules take.
// Removed as soon as the real ones are on main.
import type { RefObject } from 'react';
import type { FileEntry } from '../records/types';
import type { NotePage } from '../styles/skins';

export interface InkStroke {
  id: string;
  tool: string;
  color: string;
  size: number;
  simulated?: true;
  points: number[];
  [extra: string]: unknown;
}

export interface InkDocument {
  format: 'harrowmere-ink';
  version: 1;
  unit: number;
  strokes: InkStroke[];
}

export interface Brush {
  tool: 'pen' | 'highlighter' | 'eraser';
  color: string;
  size: number;
}

export const brushStorageKey = 'harrowmere-ink-brush-v1';
const defaultBrush: Brush = { tool: 'pen', color: 'auto', size: 3 };

export function newInkDocument(unit: number): InkDocument {
  return { format: 'harrowmere-ink', version: 1, unit, strokes: [] };
}

export function parseInkDocument(text: string): InkDocument | null {
  try {
    const value = JSON.parse(text) as InkDocument;
    if (value?.format !== 'harrowmere-ink' || !Array.isArray(value.strokes) || !(value.unit > 0)) return null;
    return value;
  } catch {
    return null;
  }
}

export function parseBrush(text: string | null): Brush {
  try {
    const value = JSON.parse(text ?? '') as Brush;
    return value && typeof value.tool === 'string' ? { ...defaultBrush, ...value } : defaultBrush;
  } catch {
    return defaultBrush;
  }
}

export function isExcalidrawNote(path: string, _text: string): boolean {
  return /\.excalidraw\.md$/i.test(path);
}

export interface ChecklistItem {
  line: number;
  checked: boolean;
  text: string;
}

const checklistLine = /^\s*- \[([ xX])\]\s+(.*)$/;

export function parseChecklist(text: string): ChecklistItem[] {
  const items: ChecklistItem[] = [];
  text.split('\n').forEach((raw, line) => {
    const match = checklistLine.exec(raw.replace(/\r$/, ''));
    if (match) items.push({ line, checked: match[1] !== ' ', text: match[2] });
  });
  return items;
}

export function toggleChecklistLine(text: string, line: number): string {
  const end = text.includes('\r\n') ? '\r\n' : '\n';
  const lines = text.split('\n').map((raw) => raw.replace(/\r$/, ''));
  if (line < 0 || line >= lines.length) return text;
  lines[line] = lines[line].replace(/^(\s*- \[)([ xX])\]/, (_all, head: string, mark: string) => `${head}${mark === ' ' ? 'x' : ' '}]`);
  return lines.join(end);
}

export function extractWikiLinks(text: string): string[] {
  const targets: string[] = [];
  for (const match of text.matchAll(/\[\[([^\]\n]+)\]\]/g)) {
    const target = match[1].split('|')[0].split('#')[0].split('^')[0].trim();
    if (target && !targets.includes(target)) targets.push(target);
  }
  return targets;
}

export function resolveWikiLink(target: string, files: readonly FileEntry[]): FileEntry | undefined {
  const key = (value: string) => value.replace(/\\/g, '/').replace(/\.(md|markdown|txt)$/i, '').toLowerCase();
  const wanted = key(target);
  return files.find((file) => key(file.relativePath) === wanted);
}

export interface NoteEditorProps {
  value: string;
  onChange: (text: string) => void;
  readOnly: boolean;
  textareaRef: RefObject<HTMLTextAreaElement>;
  scrollerRef: RefObject<HTMLDivElement>;
  onRememberState: () => void;
  preferences: NotePage;
  ink: InkDocument | null;
  inkEnabled: boolean;
  brush: Brush;
  drawAnyPointer: boolean;
  onInkChange: (strokes: InkStroke[]) => void;
  className?: string;
}

export function NoteEditor({ value, onChange, readOnly, textareaRef, scrollerRef, onRememberState, className }: NoteEditorProps) {
  return (
    <div ref={scrollerRef} onScroll={onRememberState} className={`flex flex-1 flex-col overflow-y-auto ${className ?? ''}`}>
      <textarea
        ref={textareaRef}
        aria-label="Note text"
        className="note-input min-h-full flex-1 resize-none bg-transparent p-6 outline-none"
        value={value}
        readOnly={readOnly}
        spellCheck
        onChange={(event) => onChange(event.target.value)}
        onSelect={onRememberState}
        onBlur={onRememberState}
      />
    </div>
  );
}

export interface FormattingToolbarProps {
  textarea: RefObject<HTMLTextAreaElement>;
  value: string;
  onChange: (text: string) => void;
  onUndo?: () => void;
  onRedo?: () => void;
}

export function FormattingToolbar({ onUndo, onRedo }: FormattingToolbarProps) {
  return (
    <div role="toolbar" aria-label="Formatting" className="flex gap-1 border-b px-4 py-1">
      {onUndo ? (
        <button type="button" className="icon-button" title="Undo" aria-label="Undo" onClick={onUndo}>
          Undo
        </button>
      ) : null}
      {onRedo ? (
        <button type="button" className="icon-button" title="Redo" aria-label="Redo" onClick={onRedo}>
          Redo
        </button>
      ) : null}
    </div>
  );
}

export interface InkToolbarProps {
  brush: Brush;
  onBrushChange: (brush: Brush) => void;
  drawAnyPointer: boolean;
  onDrawAnyPointerChange: (on: boolean) => void;
  onUndo: () => void;
  onRedo: () => void;
}

export function InkToolbar({ onUndo, onRedo, drawAnyPointer, onDrawAnyPointerChange }: InkToolbarProps) {
  return (
    <div role="toolbar" aria-label="Drawing tools" className="flex gap-1 border-b px-4 py-1">
      <button type="button" className="icon-button" aria-label="Undo drawing" onClick={onUndo}>
        Undo drawing
      </button>
      <button type="button" className="icon-button" aria-label="Redo drawing" onClick={onRedo}>
        Redo drawing
      </button>
      <button type="button" aria-pressed={drawAnyPointer} onClick={() => onDrawAnyPointerChange(!drawAnyPointer)}>
        Finger / mouse
      </button>
    </div>
  );
}
