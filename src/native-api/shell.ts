/**
 * The page side of the desktop shell: thin typed access to the internals object that the shell
 * injects into its pages before any of the page's own scripts. Every call rejects with a
 * `Refusal`; outside the desktop app there is no such object, and every call is refused.
 */
import { asRefusal, Refusal } from '../records/refusal';


export interface ShellEvent<T> {
  event: string;
  id: number;
  payload: T;
}

interface ShellInternals {
  invoke(cmd: string, args?: Record<string, unknown>, options?: unknown): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent<unknown>) => void): Promise<number>;
  unlisten(event: string, id: number): Promise<void>;
  setCloseHandler(fn: (mode: 'ask' | 'end') => Promise<boolean>): void;
  download(fileName: string, mimeType: string, text: string): Promise<string>;
  caseSensitivePaths?: boolean;
}

declare global {
  interface Window {
    __HARROWMERE_INTERNALS__?: ShellInternals;
  }
}

const unavailableText = 'The Harrowmere desktop shell is not available.';

function unavailable(): Promise<never> {
  return Promise.reject(new Refusal(unavailableText));
}

function refused(reason: unknown): never {
  throw asRefusal(reason);
}

function internals(): ShellInternals | undefined {
  return typeof window === 'undefined' ? undefined : window.__HARROWMERE_INTERNALS__;
}

export function hasShellInternals(): boolean {
  return internals() !== undefined;
}

/** Whether the shell's disk tells names apart by letter case alone (Linux does). */
export function shellPathsAreCaseSensitive(): boolean {
  return internals()?.caseSensitivePaths === true;
}

/** Resolves with the command's parsed reply; rejects with its `Refusal`. */
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}, options?: unknown): Promise<T> {
  const shell = internals();
  if (!shell) return unavailable();
  return (shell.invoke(cmd, args, options) as Promise<T>).catch(refused);
}

/** Subscribes to a native event; resolves with the id that `unlisten` takes. */
export function listen<T>(event: string, handler: (e: ShellEvent<T>) => void): Promise<number> {
  const shell = internals();
  if (!shell) return unavailable();
  return shell.listen(event, handler as (e: ShellEvent<unknown>) => void).catch(refused);
}

export function unlisten(event: string, id: number): Promise<void> {
  const shell = internals();
  if (!shell) return unavailable();
  return shell.unlisten(event, id).catch(refused);
}

/**
 * The shell calls `fn` when the window is asked to close (`ask`: the user can be asked) or the
 * program must end (`end`), and waits for it before closing, so that pending saves finish; an
 * answer of false keeps the window open. A later call replaces the handler.
 */
export function setCloseHandler(fn: (mode: 'ask' | 'end') => Promise<boolean>): void {
  internals()?.setCloseHandler(fn);
}

/** Saves a text into the user's Downloads folder under a free name; resolves with its path. */
export function download(fileName: string, mimeType: string, text: string): Promise<string> {
  const shell = internals();
  if (!shell) return unavailable();
  return shell.download(fileName, mimeType, text).catch(refused);
}
