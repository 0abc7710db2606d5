import { useEffect, useRef } from 'react';
import type { AppView } from '../ui/view-types';
import { keyOf } from '../ui/keys';
import { tabShortcutAction } from './shortcuts';
import type { SetLeftVisible } from './usePanels';

export interface ShortcutScreen {
  view: AppView;
  settingsOpen: boolean;
  /** The Workspace's layout is shown (not the start-up or first-run screen). */
  layoutShown: boolean;
}

export interface ShortcutActions {
  setLeftVisible: SetLeftVisible;
  newTab: () => void;
  closeTab: () => void;
  cycleTab: (direction: 'next' | 'previous') => void;
}

/** The window's own keys: the sidebar's toggle and the tab commands. */
export function useWindowShortcuts(screen: ShortcutScreen, actions: ShortcutActions): void {
  // The listener is installed once; it reads the view and the dialog state through a ref so a
  // key press always sees what is on screen now.
  const latest = useRef({ screen, actions });
  latest.current = { screen, actions };
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const command = event.ctrlKey || event.metaKey;
      const { screen: now, actions: act } = latest.current;
      const key = keyOf(event);
      if (command && !event.shiftKey && key === '\\') {
        event.preventDefault();
        if (now.layoutShown) act.setLeftVisible((current) => !current);
        return;
      }
      const action = tabShortcutAction(key, event.ctrlKey, event.metaKey, event.shiftKey);
      if (!action) return;
      // Swallowed even when it does not apply here, so the browser never closes or opens a
      // window behind the user's back.
      event.preventDefault();
      // Without the layout there is no Notes view: a request would wait for the next Workspace
      // to open and act there (close its Daily tab, open a stray draft).
      if (!now.layoutShown) return;
      if (action === 'new-tab') {
        act.newTab();
        return;
      }
      if (now.view !== 'workspace' || now.settingsOpen) return;
      if (action === 'close-tab') act.closeTab();
      else act.cycleTab(action === 'next-tab' ? 'next' : 'previous');
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);
}
