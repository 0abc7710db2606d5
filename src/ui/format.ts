export { createId } from '../records/ids';

function twoDigits(value: number): string {
  return String(value).padStart(2, '0');
}

/** "m:ss"-style timer text: 00:09 below an hour, 1:05:09 from an hour on. */
export function formatDuration(totalSeconds: number): string {
  const hours = Math.trunc(totalSeconds / 3600);
  const minutes = Math.trunc((totalSeconds % 3600) / 60);
  const seconds = totalSeconds % 60;
  if (hours >= 1) return `${hours}:${twoDigits(minutes)}:${twoDigits(seconds)}`;
  return `${twoDigits(minutes)}:${twoDigits(seconds)}`;
}
