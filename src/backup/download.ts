import { errorText } from '../records/refusal';

/**
 * Whether the file reached the user. Callers record a backup as made only on `downloaded`.
 * A browser gives no word on what the user does with an offered download, so an anchor
 * download counts as made once it was started.
 */
export type DownloadOutcome =
  | { downloaded: true; path: string | null }
  | { downloaded: false; error: string | null };

export function isAppleTouchDevice(): boolean {
  if (typeof navigator === 'undefined' || typeof window === 'undefined') return false;
  const agent = navigator.userAgent ?? '';
  if (/iPhone|iPad|iPod/.test(agent)) return true;
  return /Macintosh/.test(agent) && (navigator.maxTouchPoints ?? 0) > 1;
}

export const plainTextType = 'text/plain;charset=utf-8';

function isCancellation(error: unknown): boolean {
  return typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'AbortError';
}

/** Offers the file the browser's way: the share sheet on Apple touch devices, else an anchor download. */
export async function offerDownload(fileName: string, text: string, type = plainTextType): Promise<DownloadOutcome> {
  if (isAppleTouchDevice() && typeof File === 'function') {
    const file = new File([text], fileName, { type });
    if (typeof navigator.canShare === 'function' && navigator.canShare({ files: [file] })) {
      try {
        await navigator.share({ files: [file] });
        return { downloaded: true, path: null };
      } catch (error) {
        return { downloaded: false, error: isCancellation(error) ? null : errorText(error, 'The file could not be shared.') };
      }
    }
  }

  try {
    const url = URL.createObjectURL(new Blob([text], { type }));
    const link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 0);
    return { downloaded: true, path: null };
  } catch (error) {
    return { downloaded: false, error: errorText(error, 'The download could not be started.') };
  }
}
