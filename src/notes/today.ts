import { localDateKey } from '../paths/calendar-dates';

// A timer may fire late (a sleeping machine) or early (a clock set back): each firing reads the
// date again and sets the next one, never more than a minute ahead.
const longestWaitMs = 60_000;

function untilNextDay(now: Date): number {
  const next = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
  return Math.max(0, next.getTime() - now.getTime());
}

/** Calls `onDate` with the local date key whenever it differs from the last one it gave. */
export function watchToday(start: string, onDate: (date: string) => void): () => void {
  let known = start;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const check = () => {
    const date = localDateKey();
    if (date !== known) {
      known = date;
      onDate(date);
    }
  };
  const arm = () => {
    clearTimeout(timer);
    // A few milliseconds past midnight, so the date read then is already the new one.
    timer = setTimeout(tick, Math.min(untilNextDay(new Date()) + 5, longestWaitMs));
  };
  const tick = () => {
    check();
    arm();
  };
  const wake = () => tick();
  window.addEventListener('focus', wake);
  document.addEventListener('visibilitychange', wake);
  tick();
  return () => {
    clearTimeout(timer);
    window.removeEventListener('focus', wake);
    document.removeEventListener('visibilitychange', wake);
  };
}
