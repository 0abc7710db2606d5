import { useCallback, useEffect, useLayoutEffect, useState } from 'react';
import type { OperationResult, WorkspaceStore } from '../store';
import { notePageStorageKey, parseNotePage, resolveSkin, shownSkinStorageKey, skinStorageKey, type NotePage, type Skin } from '../styles/skins';
import { readStoredValue, writeStoredValue } from '../ui/storage';

/** The skin and the note page: this window's own preferences, kept beside the Workspace. */
export function useAppearance(store: WorkspaceStore) {
  const [skinId, setSkinId] = useState<string | null>(() => readStoredValue(skinStorageKey));
  const [notePage, setNotePage] = useState<NotePage>(() => parseNotePage(readStoredValue(notePageStorageKey)));
  const skin = resolveSkin(skinId, store.data.settings.theme);

  // Until start-up has read the Workspace its theme is only the default one, so the document
  // keeps what the shell's script painted from the remembered values: a light Workspace does not
  // flash dark while it loads. A layout effect, so the mode is right before this render paints.
  const started = store.ready;
  useLayoutEffect(() => {
    if (!started) return;
    const root = document.documentElement;
    root.classList.toggle('dark', skin.mode === 'dark');
    root.setAttribute('data-skin', skin.id);
  }, [started, skin.id, skin.mode]);

  // The next start paints its first frame, the window's and the page's, with the skin on screen now.
  const { rememberWindowMode, setTheme } = store;
  useEffect(() => {
    if (!started) return;
    writeStoredValue(shownSkinStorageKey, skin.id);
    rememberWindowMode(skin.mode).catch(() => undefined);
  }, [started, rememberWindowMode, skin.id, skin.mode]);

  const selectSkin = useCallback(
    (chosen: Skin): Promise<OperationResult> => {
      setSkinId(chosen.id);
      writeStoredValue(skinStorageKey, chosen.id);
      return setTheme(chosen.mode);
    },
    [setTheme],
  );

  const changeNotePage = useCallback((next: NotePage) => {
    setNotePage(next);
    writeStoredValue(notePageStorageKey, JSON.stringify(next));
  }, []);

  return { skin, notePage, selectSkin, changeNotePage };
}
