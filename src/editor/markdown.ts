import type { FileEntry } from '../records/types';

// Pure text helpers behind the formatting toolbar and the tasks-and-links panel. Notes stay
// plain Markdown: these only insert syntax or read it, they never render anything.

export type FormatKind =
  | 'heading'
  | 'bold'
  | 'italic'
  | 'link'
  | 'bullet'
  | 'numbered'
  | 'checklist'
  | 'code'
  | 'quote';

export interface FormatResult {
  value: string;
  start: number;
  end: number;
}

const wrappers: Partial<Record<FormatKind, { mark: string; placeholder: string }>> = {
  bold: { mark: '**', placeholder: 'bold text' },
  italic: { mark: '*', placeholder: 'italic text' },
  code: { mark: '`', placeholder: 'code' },
};

const linePrefixes: Partial<Record<FormatKind, { prefix: (index: number) => string; placeholder: string }>> = {
  heading: { prefix: () => '## ', placeholder: 'Heading' },
  bullet: { prefix: () => '- ', placeholder: 'List item' },
  numbered: { prefix: (index) => `${index + 1}. `, placeholder: 'List item' },
  checklist: { prefix: () => '- [ ] ', placeholder: 'Task' },
  quote: { prefix: () => '> ', placeholder: 'Quote' },
};

/**
 * Inserts the Markdown of `kind` around or in front of the selection and returns the new text
 * with the selection the user most likely wants next (the placeholder, or the formatted text).
 * Prefixes go where the selection starts, even mid-line: the toolbar never guesses lines.
 */
export function applyFormat(text: string, selectionStart: number, selectionEnd: number, kind: string): FormatResult {
  const s = selectionStart;
  const e = selectionEnd;
  const selected = text.slice(s, e);
  let replacement: string;
  let innerStart: number;
  let innerEnd: number;

  const wrapper = wrappers[kind as FormatKind];
  if (kind === 'code' && selected.includes('\n')) {
    replacement = '```\n' + selected + '\n```';
    innerStart = 4;
    innerEnd = 4 + selected.length;
  } else if (wrapper) {
    const inner = selected || wrapper.placeholder;
    replacement = wrapper.mark + inner + wrapper.mark;
    innerStart = wrapper.mark.length;
    innerEnd = innerStart + inner.length;
  } else if (kind === 'link') {
    const inner = selected || 'link text';
    replacement = '[' + inner + '](https://)';
    innerStart = 1;
    innerEnd = 1 + inner.length;
  } else {
    const rule = linePrefixes[kind as FormatKind] ?? linePrefixes.quote!;
    replacement = (selected || rule.placeholder)
      .split('\n')
      .map((piece, index) => rule.prefix(index) + piece)
      .join('\n');
    innerStart = 0;
    innerEnd = replacement.length;
  }

  return {
    value: text.slice(0, s) + replacement + text.slice(e),
    start: s + innerStart,
    end: s + innerEnd,
  };
}

export interface ChecklistItem {
  line: number;
  checked: boolean;
  text: string;
}

/** Lines split at line feeds; a carriage return right before a line feed belongs to the line end. */
function splitLines(text: string): string[] {
  const pieces = text.split('\n');
  for (let i = 0; i < pieces.length - 1; i++) {
    if (pieces[i].endsWith('\r')) pieces[i] = pieces[i].slice(0, -1);
  }
  return pieces;
}

const checklistItem = /^\s*- \[([ xX])\]\s+(.*)$/s;
const checklistMarker = /^(\s*- \[)([ xX])\]/;

export function parseChecklist(text: string): ChecklistItem[] {
  const items: ChecklistItem[] = [];
  splitLines(text).forEach((line, index) => {
    const match = checklistItem.exec(line);
    if (match) items.push({ line: index, checked: match[1] !== ' ', text: match[2] });
  });
  return items;
}

/**
 * Flips the check mark of one line. The marker alone decides (an item with no text after the
 * bracket still toggles), and the whole text is rejoined with one line end style.
 */
export function toggleChecklistLine(text: string, line: number): string {
  const lineEnd = text.includes('\r\n') ? '\r\n' : '\n';
  const lines = splitLines(text);
  if (line >= 0 && line < lines.length) {
    lines[line] = lines[line].replace(checklistMarker, (_all, lead: string, mark: string) =>
      `${lead}${mark === ' ' ? 'x' : ' '}]`,
    );
  }
  return lines.join(lineEnd);
}

const noteExtensions = new Set(['md', 'markdown', 'txt', 'excalidraw']);
const fileExtension = /\.([A-Za-z0-9]{1,12})$/;

/**
 * The contents of every [[…]] (one or more characters, no "]" and no line feed), in order. A
 * pattern would try each "[[" up to the next "]" or line feed again, which is quadratic in a
 * long line of openings; here every stretch is passed over once.
 */
function* wikiLinkContents(text: string): Generator<string> {
  let from = 0;
  for (;;) {
    const open = text.indexOf('[[', from);
    if (open < 0) return;
    let stop = open + 2;
    while (stop < text.length && text[stop] !== ']' && text[stop] !== '\n') stop++;
    // Every "[[" between here and the stop ends at the same stop, so none of them can do better.
    if (stop > open + 2 && text.startsWith(']]', stop)) {
      yield text.slice(open + 2, stop);
      from = stop + 2;
    } else {
      from = Math.max(stop, open + 1);
    }
  }
}

/** Note targets of [[…]] links, each once in order; links to images and other files are left out. */
export function extractWikiLinks(text: string): string[] {
  const seen = new Set<string>();
  const targets: string[] = [];
  for (const content of wikiLinkContents(text)) {
    const target = content.split('|')[0].split('#')[0].split('^')[0].trim();
    if (!target) continue;
    const extension = fileExtension.exec(target);
    if (extension && !noteExtensions.has(extension[1].toLowerCase())) continue;
    if (seen.has(target)) continue;
    seen.add(target);
    targets.push(target);
  }
  return targets;
}

function linkKey(path: string): string {
  return path
    .replace(/\\/g, '/')
    .replace(/\.(md|markdown|txt)$/i, '')
    .toLowerCase();
}

function lastSegment(key: string): string {
  return key.slice(key.lastIndexOf('/') + 1);
}

/** The note a link names: by whole path first, then by name alone in any folder. */
export function resolveWikiLink(target: string, files: readonly FileEntry[]): FileEntry | undefined {
  const key = linkKey(target);
  const exact = files.find((file) => linkKey(file.relativePath) === key);
  if (exact) return exact;
  const name = lastSegment(key);
  return files.find((file) => lastSegment(linkKey(file.relativePath)) === name);
}

const excalidrawPluginLine = /^excalidraw-plugin\s*:/i;

/** Drawings of the outside tool are Markdown files that editing as text would corrupt. */
export function isExcalidrawNote(path: string, text: string): boolean {
  if (/\.excalidraw\.md$/i.test(path)) return true;
  const opening = /^---\r?\n/.exec(text);
  if (!opening) return false;
  // Only the front matter is read, line by line up to its closing line, not the whole note.
  let marked = false;
  for (let start = opening[0].length; start <= text.length; ) {
    const feed = text.indexOf('\n', start);
    const end = feed < 0 ? text.length : feed;
    const line = text.slice(start, feed >= 0 && text[end - 1] === '\r' ? end - 1 : end);
    if (line === '---') return marked;
    marked ||= excalidrawPluginLine.test(line);
    if (feed < 0) return false;
    start = feed + 1;
  }
  return false;
}
