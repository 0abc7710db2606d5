import type { FileEntry, NoteFile } from '../records/types';

export const contentSearchDelayMs = 250;
export const contentSearchReaders = 12;

export function searchQuery(text: string): string {
  return text.trim().toLowerCase();
}

/** The files whose path holds the query, or whose content matched, in the list's order. */
export function searchResults(files: readonly FileEntry[], query: string, contentMatches: ReadonlySet<string>): FileEntry[] {
  if (query === '') return [];
  return files.filter((file) => file.relativePath.toLowerCase().includes(query) || contentMatches.has(file.relativePath));
}

interface CachedText {
  size: number;
  modifiedAtMs: number;
  text: string;
}

interface PendingRead {
  size: number;
  modifiedAtMs: number | null;
  promise: Promise<string | null>;
}

/**
 * Each note's lower-cased text, as last read, for one Workspace. An entry counts only while
 * the listing still shows the size and modification time it was read at; an entry without a
 * modification time is never trusted. A read under way is shared by every run that needs the
 * same version, so a run that replaces a cancelled one does not read the note again.
 */
export class NoteTextCache {
  private readonly texts = new Map<string, CachedText>();
  private readonly pending = new Map<string, PendingRead>();

  /** The cached text of this version of the note, or undefined when it must be read. */
  lookup(file: FileEntry): string | undefined {
    const cached = this.texts.get(file.relativePath);
    if (!cached || file.modifiedAtMs === null) return undefined;
    return cached.size === file.size && cached.modifiedAtMs === file.modifiedAtMs ? cached.text : undefined;
  }

  /** Reads the note (or joins a read of the same version); null when it cannot be read. */
  read(file: FileEntry, inspect: (path: string) => Promise<NoteFile>): Promise<string | null> {
    const path = file.relativePath;
    const under = this.pending.get(path);
    if (under && under.size === file.size && under.modifiedAtMs === file.modifiedAtMs && file.modifiedAtMs !== null) {
      return under.promise;
    }
    const read: PendingRead = { size: file.size, modifiedAtMs: file.modifiedAtMs, promise: Promise.resolve(null) };
    read.promise = inspect(path).then(
      (note) => {
        const text = note.content.toLowerCase();
        // Only the newest read of a path may fill its entry: an older one finishing late
        // would put back a version the listing has already moved past.
        if (this.pending.get(path) === read) {
          this.pending.delete(path);
          if (file.modifiedAtMs !== null) this.texts.set(path, { size: file.size, modifiedAtMs: file.modifiedAtMs, text });
        }
        return text;
      },
      () => {
        if (this.pending.get(path) === read) this.pending.delete(path);
        return null;
      },
    );
    this.pending.set(path, read);
    return read.promise;
  }

  /** Forgets the notes that are no longer listed. */
  keepOnly(files: readonly FileEntry[]): void {
    const listed = new Set(files.map((file) => file.relativePath));
    for (const path of this.texts.keys()) if (!listed.has(path)) this.texts.delete(path);
  }
}

// The sidebar is rebuilt when it is hidden and shown again, so the texts live beside it; only
// the Workspace on screen keeps its texts.
let cachedIdentity: string | null = null;
let cachedTexts: NoteTextCache | null = null;

export function noteTextCacheFor(workspaceIdentity: string): NoteTextCache {
  if (cachedTexts === null || cachedIdentity !== workspaceIdentity) {
    cachedIdentity = workspaceIdentity;
    cachedTexts = new NoteTextCache();
  }
  return cachedTexts;
}

export interface ContentSearchRun {
  cancel(): void;
  /** The matching paths, or null when the run was cancelled. */
  result: Promise<Set<string> | null>;
}

/** Finds the notes whose text holds the query, reading at most `readers` notes at a time. */
export function startContentSearch(
  files: readonly FileEntry[],
  query: string,
  cache: NoteTextCache,
  inspect: (path: string) => Promise<NoteFile>,
  readers = contentSearchReaders,
): ContentSearchRun {
  let cancelled = false;
  const matches = new Set<string>();
  const toRead: FileEntry[] = [];
  const run = async (): Promise<Set<string> | null> => {
    for (const file of files) {
      const text = cache.lookup(file);
      if (text === undefined) toRead.push(file);
      else if (text.includes(query)) matches.add(file.relativePath);
    }
    let next = 0;
    const worker = async () => {
      while (!cancelled && next < toRead.length) {
        const file = toRead[next];
        next += 1;
        const text = await cache.read(file, inspect);
        if (!cancelled && text !== null && text.includes(query)) matches.add(file.relativePath);
      }
    };
    await Promise.all(Array.from({ length: Math.min(readers, toRead.length) }, worker));
    return cancelled ? null : matches;
  };
  return {
    cancel: () => {
      cancelled = true;
    },
    result: run(),
  };
}
