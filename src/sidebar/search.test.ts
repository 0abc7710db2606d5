import { describe, expect, it } from 'vitest';
import type { FileEntry } from '../records/types';
import { contentMatchFlags, searchResults } from './search';

const entry = (relativePath: string): FileEntry => ({
  relativePath,
  name: relativePath.slice(relativePath.lastIndexOf('/') + 1),
  extension: 'md',
  size: 1,
  modifiedAtMs: 1,
});

const paths = (files: readonly FileEntry[]) => files.map((file) => file.relativePath);

describe('searchResults', () => {
  // Paths whose lower case changes their length (İ), depends on what follows (Σ at a path's
  // end or before a letter) or could be read across two neighbouring paths.
  const files = [
    'İİİ/İstanbul/Plan.md',
    'ab',
    'cd',
    'Greek/ΟΔΟΣ',
    'Σa.md',
    'Greek/ΟΔΟΣ.md',
    'STRASSE/Grüße.md',
    'notes/plan.md',
    '',
    'K\u212Aelvin.txt',
  ].map(entry);

  it('finds exactly the paths whose lower case holds the query, in the list order', () => {
    const queries = new Set<string>();
    for (const file of files) {
      const lowered = file.relativePath.toLowerCase();
      for (let start = 0; start < lowered.length; start += 1) {
        for (let end = start + 1; end <= lowered.length; end += 1) queries.add(lowered.slice(start, end));
      }
    }
    for (const query of [...queries, 'bc', 'zzz', 'd\u0000g']) {
      const expected = paths(files.filter((file) => file.relativePath.toLowerCase().includes(query)));
      expect(paths(searchResults(files, query, null)), query).toEqual(expected);
    }
  });

  it('marks the content matches however they are ordered, leaving out those the list lacks', () => {
    const answers = [
      ['ab', 'cd', 'notes/plan.md'],
      ['notes/plan.md', 'ab'],
      ['cd', 'Gone/unlisted.md', 'Greek/ΟΔΟΣ', 'ab'],
      ['Gone/unlisted.md'],
      ['cd', 'cd'],
    ];
    for (const answer of answers) {
      const flags = contentMatchFlags(files, answer);
      expect(paths(files.filter((_, k) => flags?.[k] === 1)), answer.join()).toEqual(paths(files.filter((file) => answer.includes(file.relativePath))));
    }
  });

  it('adds the content matches of the same list once each, in the list order', () => {
    const flags = contentMatchFlags(files, ['cd', 'notes/plan.md', 'Gone/unlisted.md']);
    expect(paths(searchResults(files, 'plan', flags))).toEqual(['İİİ/İstanbul/Plan.md', 'cd', 'notes/plan.md']);
    expect(paths(searchResults(files, 'zzz', flags))).toEqual(['cd', 'notes/plan.md']);
    expect(searchResults(files, '', flags)).toEqual([]);
    expect(contentMatchFlags(files, [])).toBeNull();
  });

  it('searches a new list of the same paths, and a list of none', () => {
    const first = [entry('a/plan.md')];
    expect(paths(searchResults(first, 'plan', null))).toEqual(['a/plan.md']);
    const second = [entry('b/other.md'), entry('a/plan.md')];
    expect(paths(searchResults(second, 'plan', null))).toEqual(['a/plan.md']);
    expect(searchResults([], 'plan', null)).toEqual([]);
  });
});
