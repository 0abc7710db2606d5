import { describe, expect, it } from 'vitest';
import { asRefusal, errorText, Refusal, refusalCode, type RefusalWording } from './refusal';

const conflict = new Refusal('EXTERNAL_CHANGE|This file changed outside Harrowmere.', 'other', 'EXTERNAL_CHANGE');
const raised = new Error('Workspace switch stopped because the current note could not be saved: disk full');
// IndexedDB raises DOM exceptions, which need not be Error objects where the page runs.
const domException = { name: 'QuotaExceededError', message: 'The quota has been exceeded.' };

describe('errorText', () => {
  it.each<[string, unknown, string | undefined, RefusalWording | undefined, string]>([
    ['a refusal shows its text whole, code included', conflict, undefined, undefined, 'EXTERNAL_CHANGE|This file changed outside Harrowmere.'],
    ['a refusal shows its text before any fixed text', conflict, 'Copy could not be saved.', undefined, conflict.message],
    ['a hidden refusal shows the fixed text', conflict, 'The Workspace could not be changed.', 'hidden', 'The Workspace could not be changed.'],
    ['an appended refusal follows the fixed text', new Refusal(' disk full '), 'Backup import failed.', 'appended', 'Backup import failed. disk full'],
    ['a blank appended refusal leaves the fixed text alone', new Refusal('  '), 'Backup import failed.', 'appended', 'Backup import failed.'],
    ['a text thrown in place of a refusal is one', 'disk full', 'The note could not be renamed.', undefined, 'disk full'],
    ['a hidden thrown text shows the fixed text', 'disk full', 'Browser storage operation failed.', 'hidden', 'Browser storage operation failed.'],
    ['an error raised on the page shows its message, whatever the wording', raised, 'The Workspace could not be changed.', 'hidden', raised.message],
    ['an appended error raised on the page shows only its message', raised, 'Backup import failed.', 'appended', raised.message],
    ['a DOM exception shows its message', domException, 'IndexedDB is unavailable.', 'hidden', 'The quota has been exceeded.'],
    ['a failure without any text shows the fixed text', undefined, 'The note could not be renamed.', undefined, 'The note could not be renamed.'],
    ['a failure without any text and no fixed text shows its text form', 42, undefined, undefined, '42'],
  ])('%s', (_case, error, fixed, wording, text) => {
    expect(errorText(error, fixed, wording)).toBe(text);
  });
});

describe('asRefusal', () => {
  it('keeps what the shell sent, and makes a refusal of anything else', () => {
    expect(asRefusal(conflict)).toBe(conflict);
    const sent = asRefusal(Object.assign(new Error('FILE_EXISTS|A note already exists at this path. It was not overwritten.'), { kind: 'already-exists', code: 'FILE_EXISTS' }));
    expect([sent.message, sent.kind, sent.code, refusalCode(sent)]).toEqual([
      'FILE_EXISTS|A note already exists at this path. It was not overwritten.',
      'already-exists',
      'FILE_EXISTS',
      'FILE_EXISTS',
    ]);
    // The code is what the native side sent, never read out of the text.
    const uncoded = asRefusal('EXTERNAL_CHANGE|This file changed outside Harrowmere.');
    expect([uncoded.kind, refusalCode(uncoded)]).toEqual(['other', null]);
    expect(refusalCode(new Error('EXTERNAL_CHANGE|x'))).toBeNull();
  });
});
