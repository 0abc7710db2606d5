import { describe, expect, it } from 'vitest';
import { isSuccessNotice } from './notice-tone';

describe('notice tone', () => {
  it.each([
    ['Note renamed.', true],
    ['Current version saved as Notes/Plan (conflict 2).md.', true],
    ['Note moved to recovery: .harrowmere/recovery/Plan.md', true],
    ['Old notes.md replaced the current note.', true],
    ['Previous note content restored.', true],
    ['The file could not be opened.', false],
    ['Resolve the external conflict in Plan.md before continuing.', false],
    ['Daily filenames are managed by the Calendar.', false],
    ['The drawing could not be saved: disk full', false],
    ['Copy could not be saved.', false],
    ['Name, discard, or cancel the untitled draft before continuing.', false],
  ])('%s reads as success: %s', (text, success) => {
    expect(isSuccessNotice(text)).toBe(success);
  });
});
