/**
 * A command the native side refused: its text exactly as the command gave it (the page shows it,
 * codes included), the error's kind, and the code the text begins with ("EXTERNAL_CHANGE" of
 * "EXTERNAL_CHANGE|This file changed outside Harrowmere."). Every rejection of a command is one
 * of these, so the page reads a kind or code from here and never out of a text.
 */
export type RefusalKind =
  | 'not-found'
  | 'permission-denied'
  | 'already-exists'
  | 'invalid-input'
  | 'invalid-data'
  | 'os'
  | 'other';

export class Refusal extends Error {
  readonly kind: RefusalKind;
  readonly code: string | null;

  constructor(text: string, kind: RefusalKind = 'other', code: string | null = null) {
    super(text);
    this.name = 'Refusal';
    this.kind = kind;
    this.code = code;
  }
}

function hasMessage(value: unknown): value is { message: string } {
  return typeof value === 'object' && value !== null && typeof (value as { message?: unknown }).message === 'string';
}

/** What the shell's channel rejected with (its refusal, kind and code included), as a `Refusal`. */
export function asRefusal(reason: unknown): Refusal {
  if (reason instanceof Refusal) return reason;
  if (hasMessage(reason)) {
    const { kind, code } = reason as { kind?: unknown; code?: unknown };
    return new Refusal(reason.message, typeof kind === 'string' ? (kind as RefusalKind) : 'other', typeof code === 'string' ? code : null);
  }
  return new Refusal(typeof reason === 'string' ? reason : String(reason));
}

/** The code of a refused command; null for a refusal without one and for every other failure. */
export function refusalCode(error: unknown): string | null {
  return error instanceof Refusal ? error.code : null;
}

/**
 * What becomes of a refusal's own text where a caller has a fixed text: shown as it came, hidden
 * behind the fixed text, or appended to it.
 */
export type RefusalWording = 'shown' | 'hidden' | 'appended';

/**
 * The one way a failure becomes text. An error raised on the page (IndexedDB's DOM exceptions
 * included) shows its message. A refusal, or a text thrown in its place, shows its text as it
 * came, unless the caller's `fixed` text hides it or is put before it. Anything else shows
 * `fixed`, or its text form when there is none.
 */
export function errorText(error: unknown, fixed?: string, refusal: RefusalWording = 'shown'): string {
  if (!(error instanceof Refusal) && hasMessage(error)) return error.message;
  const text = error instanceof Refusal ? error.message : typeof error === 'string' ? error : null;
  if (text === null) return fixed ?? String(error);
  if (fixed === undefined || refusal === 'shown') return text;
  if (refusal === 'hidden') return fixed;
  const reason = text.trim();
  return reason === '' ? fixed : `${fixed} ${reason}`;
}
