import { describe, expect, it } from 'vitest';
import { importRejection, looksBinary, noteTitle, splitFileName, stripErrorCode, validateNoteRename } from './note-names';

describe('note names', () => {
  it('splits a path into name and note extension', () => {
    expect(splitFileName('\\Notes\\Plan.Markdown')).toEqual({ filename: 'Plan.Markdown', editableName: 'Plan', extension: '.Markdown' });
    expect(splitFileName('a.pdf')).toEqual({ filename: 'a.pdf', editableName: 'a.pdf', extension: '' });
    expect(noteTitle('Notes/Sub/Plan.TXT')).toBe('Plan');
  });

  it('strips only a leading code', () => {
    expect(stripErrorCode('EXTERNAL_CHANGE|This file changed outside Harrowmere.')).toBe('This file changed outside Harrowmere.');
    expect(stripErrorCode('Plain | text')).toBe('Plain | text');
  });

  const listed = ['Notes/Plan.md', 'Notes/Ideas.md'];
  it.each([
    ['   ', 'Enter a name before saving.'],
    ['a:b', 'This filename contains characters Windows cannot use.'],
    ['a/b', 'This filename contains characters Windows cannot use.'],
    ['tab\there', 'This filename contains characters Windows cannot use.'],
    ['..', 'This filename contains characters Windows cannot use.'],
    ['Plan.', 'This filename contains characters Windows cannot use.'],
    ['LPT1', 'This filename uses a name Windows reserves.'],
    ['con.backup', 'This filename uses a name Windows reserves.'],
    ['ideas', 'A note with this name already exists.'],
  ])('refuses %j with %s', (name, message) => {
    expect(() => validateNoteRename('Notes/Plan.md', name, listed)).toThrow(message);
  });

  it('keeps the folder and extension, and counts the note itself only when asked', () => {
    expect(validateNoteRename('Notes/Plan.txt', ' Plan.md ', listed)).toEqual({
      from: 'Notes/Plan.txt',
      to: 'Notes/Plan.md.txt',
      filename: 'Plan.md.txt',
      editableName: 'Plan.md',
      extension: '.txt',
    });
    expect(validateNoteRename('Plan', 'Other', []).to).toBe('Other.md');
    expect(validateNoteRename('Notes/Plan.md', 'plan', listed).to).toBe('Notes/plan.md');
    expect(() => validateNoteRename('Notes/Untitled.md', 'Plan', listed, false)).toThrow('A note with this name already exists.');
  });

  it.each([
    ['big.txt', 'text/plain', 6 * 1024 * 1024, 'Text files must be 5 MB or smaller.'],
    ['report.DOCX', '', 10, 'Word, PDF, and rich document files are not supported.'],
    ['photo.png', 'image/png', 10, 'Choose a Markdown or plain-text file (.md, .markdown, or .txt).'],
    ['notes', 'TEXT/plain', 10, null],
    ['a.markdown', '', 5 * 1024 * 1024, null],
  ])('import of %s (%s, %i bytes) gives %s', (name, type, size, expected) => {
    expect(importRejection(name, type, size)).toBe(expected);
  });

  it('calls a text binary above two in a hundred control characters, or with any NUL', () => {
    const withControls = (count: number) => '\u0001'.repeat(count) + 'a'.repeat(100 - count);
    expect(looksBinary(withControls(3))).toBe(true);
    expect(looksBinary(withControls(2))).toBe(false);
    expect(looksBinary('text\u0000')).toBe(true);
    expect(looksBinary('\t\n\r\f\u000b'.repeat(20))).toBe(false);
    expect(looksBinary('')).toBe(false);
  });
});
