import type { FileEntry } from '../records/types';

/** Content search starts this long after the query last changed. */
export const contentSearchDelayMs = 250;

export function searchQuery(text: string): string {
  return text.trim().toLowerCase();
}

/** The files whose path holds the query, or whose content matched, in the list's order. */
export function searchResults(files: readonly FileEntry[], query: string, contentMatches: ReadonlySet<string>): FileEntry[] {
  if (query === '') return [];
  return files.filter((file) => file.relativePath.toLowerCase().includes(query) || contentMatches.has(file.relativePath));
}
