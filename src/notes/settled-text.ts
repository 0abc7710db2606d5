import { useEffect, useState } from 'react';
import type { NotesCore } from './notes-state';

/** How long the text stands still before the tasks and links below it are read again. */
const tasksDelayMs = 300;

export interface SettledText {
  path: string | null;
  text: string;
}

function activeText(core: NotesCore): SettledText {
  const tab = core.state.activeTab();
  return { path: tab?.path ?? null, text: tab?.content ?? '' };
}

/** The active tab's text once typing pauses; another tab's text at once. */
export function useSettledText(core: NotesCore): SettledText {
  const [settled, setSettled] = useState(() => activeText(core));
  useEffect(() => {
    let last = settled;
    let changedAt = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    // One timer for a run of keystrokes, moved on only when it fires early: a keystroke itself
    // sets no timer.
    const settle = () => {
      const waited = Date.now() - changedAt;
      // A clock set back counts as time enough.
      timer = waited >= 0 && waited < tasksDelayMs ? setTimeout(settle, tasksDelayMs - waited) : undefined;
      if (timer === undefined) setSettled(last);
    };
    const follow = () => {
      const now = activeText(core);
      if (now.path === last.path && now.text === last.text) return;
      const switched = now.path !== last.path;
      last = now;
      changedAt = Date.now();
      if (switched) {
        clearTimeout(timer);
        timer = undefined;
        setSettled(now);
      } else if (timer === undefined) {
        timer = setTimeout(settle, tasksDelayMs);
      }
    };
    const stop = core.state.follow(follow);
    return () => {
      stop();
      clearTimeout(timer);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `settled` is only where following starts: following again on each settle would drop keys typed before the effect ran again
  }, [core]);
  return settled;
}
