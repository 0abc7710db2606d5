// What the editor and ink benchmarks share: a host that keeps the note's text as the Notes view
// does, and notes and drawings of a given size.
import { useLayoutEffect, useRef, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { flushSync } from 'react-dom';
import { NoteEditor } from '../../src/editor/NoteEditor';
import type { Brush, InkDocument, InkStroke } from '../../src/ink/document';
import { newInkDocument } from '../../src/ink/document';

export const noteFontSize = 15;
export const noteLine = 28;

/** Markdown-like lines of prose, tasks and headings up to `size` characters. */
export function makeNote(size: number): string {
  const lines = [
    '## Meeting notes for the quarterly planning session',
    '- [ ] Follow up with the design group about the new onboarding flow',
    'We agreed that the release should wait until the migration is verified on real data.',
    '- Budget review moved to Thursday; bring the updated spreadsheet and the [[Roadmap]].',
    '',
  ];
  const parts: string[] = [];
  let length = 0;
  for (let i = 0; length < size; i++) {
    const line = lines[i % lines.length] + '\n';
    parts.push(line);
    length += line.length;
  }
  return parts.join('').slice(0, size);
}

let seed = 1;
function random(): number {
  seed = (seed * 16807) % 2147483647;
  return seed / 2147483647;
}

/** Short scribbles spread over the first screens of the page, as a heavily annotated note has. */
export function makeDrawing(strokes: number): InkDocument {
  const document = newInkDocument(noteLine);
  for (let s = 0; s < strokes; s++) {
    const points: number[] = [];
    let x = 40 + random() * 1100;
    let y = 40 + random() * 1400;
    for (let p = 0; p < 20; p++) {
      points.push(Math.round(x * 10) / 10, Math.round(y * 10) / 10, 0.5);
      x += random() * 8 - 2;
      y += random() * 6 - 3;
    }
    const stroke: InkStroke = { id: `s${s}`, tool: s % 7 ? 'pen' : 'highlighter', color: 'auto', size: 3, simulated: true, points };
    document.strokes.push(stroke);
  }
  return document;
}

/**
 * `count` pen strokes of `points` points each spread down `height` ink units, a few hundred to a
 * screen, as bench/program/ink.mjs writes its drawings.
 */
export function makeSpreadDrawing(count: number, points: number, height: number): InkDocument {
  const document = newInkDocument(noteLine);
  for (let s = 0; s < count; s++) {
    const x = random() * 650;
    const y = random() * height;
    const values: number[] = [];
    for (let p = 0; p < points; p++) values.push(Math.round((x + p * 1.5) * 10) / 10, Math.round((y + Math.sin(p / 4) * 12) * 10) / 10, Math.round((0.3 + random() / 2) * 100) / 100);
    document.strokes.push({ id: `s${s.toString(36)}`, tool: 'pen', color: 'auto', size: 3, points: values });
  }
  return document;
}

const noop = () => {};
export const pen: Brush = { tool: 'pen', color: 'auto', size: 3 };

export interface MountedEditor {
  textarea: HTMLTextAreaElement;
  page: HTMLElement;
  /** Resolves once React has committed the next change of the text. */
  nextCommit: () => Promise<void>;
  dispose: () => void;
}

/** NoteEditor under a host that keeps its text in state, rendered synchronously into `root`. */
export function mountEditor(root: HTMLElement, text: string, ink: InkDocument | null, drawAnyPointer: boolean): MountedEditor {
  const textareaRef = { current: null as HTMLTextAreaElement | null };
  let waiting: (() => void) | null = null;

  function Host() {
    const [value, setValue] = useState(text);
    const [drawing, setDrawing] = useState(ink);
    const scrollerRef = useRef<HTMLDivElement>(null);
    useLayoutEffect(() => {
      waiting?.();
      waiting = null;
    }, [value]);
    return (
      <NoteEditor
        value={value}
        textVersion={0}
        onChange={setValue}
        readOnly={false}
        textareaRef={textareaRef}
        scrollerRef={scrollerRef}
        onRememberState={noop}
        preferences={{ background: 'lines', fontSize: noteFontSize }}
        ink={drawing}
        inkEnabled
        brush={pen}
        drawAnyPointer={drawAnyPointer}
        onInkChange={(strokes) => setDrawing((current) => current && { ...current, strokes })}
        className="h-full"
      />
    );
  }

  const reactRoot = createRoot(root);
  flushSync(() => reactRoot.render(<Host />));
  const textarea = textareaRef.current!;
  return {
    textarea,
    page: textarea.parentElement!,
    nextCommit: () => new Promise((resolve) => (waiting = resolve)),
    dispose: () => reactRoot.unmount(),
  };
}
