import { useEffect } from 'react';
import type { NotesCore } from './notes-state';

export function useTabPlaceRestore(core: NotesCore): void {
  // The selection and scroll of a tab come back when it is active again.
  useEffect(() => {
    let shown: string | null = null;
    let frame = 0;
    const follow = () => {
      const path = core.state.get().activePath;
      if (path === shown) return;
      shown = path;
      cancelAnimationFrame(frame);
      if (path === null) return;
      const textAtSwitch = core.state.tab(path)?.content;
      frame = requestAnimationFrame(() => {
        const tab = core.state.tab(path);
        if (!tab) return;
        // Keys typed before this frame (the caret is put in the text at once) keep their caret.
        if (tab.content === textAtSwitch) core.textarea.current?.setSelectionRange(tab.cursorStart, tab.cursorEnd);
        if (core.scroller.current) core.scroller.current.scrollTop = tab.scrollTop;
      });
    };
    const stop = core.state.follow(follow);
    return () => {
      stop();
      cancelAnimationFrame(frame);
    };
  }, [core]);
}
