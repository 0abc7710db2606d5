import { useEffect, useState } from 'react';
import type { FileEntry } from '../records/types';
import { contentSearchDelayMs } from './search';

const noMatches: readonly string[] = [];

/**
 * The notes whose text holds the query, searched a moment after the typing pauses, as the
 * native side lists them (in the file list's order).
 */
export function useContentSearch(
  query: string,
  files: readonly FileEntry[],
  onSearchNotes: ((query: string) => Promise<string[] | null>) | null,
): readonly string[] {
  const [contentMatches, setContentMatches] = useState<readonly string[]>(noMatches);

  useEffect(() => {
    if (query === '' || onSearchNotes === null) {
      setContentMatches(noMatches);
      return undefined;
    }
    // The notes are searched where they lie, in one call; a newer query or list supersedes
    // this run, and until a run completes the previous matches stay.
    let cancelled = false;
    const timer = window.setTimeout(() => {
      onSearchNotes(query).then(
        (paths) => {
          if (!cancelled && paths) setContentMatches(paths);
        },
        // A search that could not run at all found nothing.
        () => {
          if (!cancelled) setContentMatches(noMatches);
        },
      );
    }, contentSearchDelayMs);
    return () => {
      cancelled = true;
      window.clearTimeout(timer);
    };
  }, [query, files, onSearchNotes]);
  return contentMatches;
}
