/**
 * Asks an OK/Cancel question and resolves true only for OK.
 *
 * In the desktop app the window shell turns `window.confirm` into a native message box that
 * answers with a Promise, while a browser answers a boolean at once. A bare
 * `if (window.confirm(...))` would therefore treat every question as answered OK in the desktop
 * app (a Promise is truthy). Every guarded action on the page must go through this helper and
 * await it.
 */
export async function confirmAction(message: string): Promise<boolean> {
  if (typeof window === 'undefined' || typeof window.confirm !== 'function') return false;
  try {
    const answer: unknown = await (window.confirm as (text: string) => unknown)(message);
    return answer === true;
  } catch {
    return false;
  }
}

/** Asked before Harrowmere adds its hidden folder to a folder that already holds files. */
export const nonEmptyFolderQuestion =
  'This folder already contains files (for example notes kept by another app). Harrowmere will add only a hidden .harrowmere folder for its settings and Board. Existing files and folders are not moved, renamed or rewritten. Continue?';
