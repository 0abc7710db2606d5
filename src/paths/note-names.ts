import { normalizePath } from './workspace-paths';

// File-name rules the page applies before asking the native side, which checks again.

export interface SplitFileName {
  filename: string;
  editableName: string;
  extension: string;
}

export interface NoteRename {
  from: string;
  to: string;
  filename: string;
  editableName: string;
  extension: string;
}

export const invalidCharactersText = 'This filename contains characters Windows cannot use.';
export const reservedNameText = 'This filename uses a name Windows reserves.';
export const emptyNameText = 'Enter a name before saving.';
export const duplicateNameText = 'A note with this name already exists.';

const noteExtension = /\.(md|markdown|txt)$/i;

export function splitFileName(path: string): SplitFileName {
  const normalized = normalizePath(path);
  const filename = normalized.slice(normalized.lastIndexOf('/') + 1);
  const match = noteExtension.exec(filename);
  const extension = match ? match[0] : '';
  return { filename, editableName: filename.slice(0, filename.length - extension.length), extension };
}

export function noteTitle(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1).replace(noteExtension, '');
}

/** "EXTERNAL_CHANGE|This file changed…" reads as its sentence. */
export function stripErrorCode(text: string): string {
  return text.replace(/^[A-Z_]+\|/, '');
}

const forbiddenCharacters = /[<>:"/\\|?*\u0000-\u001f]/;
const reservedNames = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\..*)?$/i;

/** Throws an Error carrying the user's message when the name cannot be used. */
export function validateNoteRename(
  path: string,
  rawName: string,
  listedPaths: readonly string[],
  excludeSelf = true,
): NoteRename {
  const from = normalizePath(path);
  const { extension } = splitFileName(from);
  const name = rawName.trim();
  if (name === '') throw new Error(emptyNameText);
  if (forbiddenCharacters.test(name) || name === '.' || name === '..' || name.endsWith('.')) {
    throw new Error(invalidCharactersText);
  }
  if (reservedNames.test(name)) throw new Error(reservedNameText);
  const slash = from.lastIndexOf('/');
  const finalExtension = extension || '.md';
  const filename = name + finalExtension;
  const to = slash >= 0 ? `${from.slice(0, slash)}/${filename}` : filename;
  const lowerTo = to.toLocaleLowerCase();
  const lowerFrom = from.toLocaleLowerCase();
  for (const listed of listedPaths) {
    const lowerListed = normalizePath(listed).toLocaleLowerCase();
    if (lowerListed === lowerTo && (!excludeSelf || lowerListed !== lowerFrom)) throw new Error(duplicateNameText);
  }
  return { from, to, filename, editableName: name, extension: finalExtension };
}

export const importSizeLimit = 5 * 1024 * 1024;
const richDocumentExtensions = new Set(['doc', 'docx', 'pdf', 'rtf', 'pages', 'odt']);
const textExtensions = new Set(['md', 'markdown', 'txt']);

export function importRejection(name: string, type: string, size: number): string | null {
  const dot = name.lastIndexOf('.');
  const extension = dot >= 0 ? name.slice(dot + 1).toLowerCase() : '';
  if (size > importSizeLimit) return 'Text files must be 5 MB or smaller.';
  if (richDocumentExtensions.has(extension)) return 'Word, PDF, and rich document files are not supported.';
  if (!textExtensions.has(extension) && !type.toLowerCase().startsWith('text/')) {
    return 'Choose a Markdown or plain-text file (.md, .markdown, or .txt).';
  }
  return null;
}

export function looksBinary(text: string): boolean {
  const sample = text.slice(0, 8192);
  if (sample.includes('\u0000')) return true;
  let control = 0;
  for (let i = 0; i < sample.length; i += 1) {
    const code = sample.charCodeAt(i);
    if (code < 9 || (code >= 14 && code <= 31)) control += 1;
  }
  return sample.length > 0 && control / sample.length > 0.02;
}
