import type { DailyConfig } from '../records/types';

// Path and Daily-location rules the store needs to route changes and re-key what it remembers.
// The Notes view and the calendar use the same rules, so they live apart from the store.

export const defaultDailyConfig: DailyConfig = Object.freeze({ folder: 'Daily', layout: 'year-month' });

export function normalizePath(path: string): string {
  return path.replace(/\\/g, '/').replace(/^\/+|\/+$/g, '');
}

let caseSensitivePaths = false;

/**
 * Whether two paths that differ only in letter case name two files, as on a Linux disk. Set
 * once at start-up from the desktop shell; without it (and in browser mode) paths are compared
 * ignoring case, as the Windows file system does.
 */
export function setCaseSensitivePaths(value: boolean): void {
  caseSensitivePaths = value;
}

function foldCase(text: string): string {
  return caseSensitivePaths ? text : text.toLocaleLowerCase();
}

/** The form under which two paths of one file are equal: keys of maps and locks by path. */
export function pathKey(path: string): string {
  return foldCase(normalizePath(path));
}

export function samePath(a: string, b: string): boolean {
  // Most calls compare a path with itself, on every keystroke: that needs no normalising.
  return a === b || pathKey(a) === pathKey(b);
}

export function remapPathPrefix(path: string, from: string, to: string): string | null {
  const p = normalizePath(path);
  const f = normalizePath(from);
  const t = normalizePath(to);
  if (f === '') return null;
  const foldedPath = foldCase(p);
  const foldedFrom = foldCase(f);
  if (foldedPath === foldedFrom) return t;
  if (foldedPath.startsWith(`${foldedFrom}/`)) return t + p.slice(f.length);
  return null;
}

/** Re-keys, in place, every entry at or below `from`; a moved entry goes to the end. */
export function remapPathKeys<V>(map: Map<string, V>, from: string, to: string): void {
  for (const [key, value] of [...map.entries()]) {
    const next = remapPathPrefix(key, from, to);
    if (next !== null && next !== key) {
      map.delete(key);
      map.set(next, value);
    }
  }
}

export function isValidDailyDate(text: string): boolean {
  if (!/^[0-9]{4}-[0-9]{2}-[0-9]{2}$/.test(text)) return false;
  const instant = new Date(`${text}T00:00:00.000Z`);
  return !Number.isNaN(instant.getTime()) && instant.toISOString().slice(0, 10) === text;
}

export function dailyNotePath(date: string, config: DailyConfig = defaultDailyConfig): string {
  const pieces: string[] = [];
  if (config.folder !== '') pieces.push(config.folder);
  if (config.layout === 'year-month') pieces.push(date.slice(0, 4), date.slice(5, 7));
  pieces.push(`${date}.md`);
  return pieces.join('/');
}

export function dailyDateFromPath(path: string, config: DailyConfig = defaultDailyConfig): string | null {
  const normalized = normalizePath(path);
  const match = /(?:^|\/)([0-9]{4}-[0-9]{2}-[0-9]{2})\.md$/i.exec(normalized);
  if (match === null) return null;
  const date = match[1];
  if (!isValidDailyDate(date)) return null;
  // The native side takes a Daily note only at its exact path; where letter case makes two
  // files, another spelling is an ordinary note and must open as itself.
  return foldCase(dailyNotePath(date, config)) === foldCase(normalized) ? date : null;
}
