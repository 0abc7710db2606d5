import { useEffect } from 'react';
import type { WorkspaceStore } from '../store';

/** The mobile edition asks for handwriting input to be off at start and whenever the page shows again. */
export function useScribbleOff(store: WorkspaceStore): void {
  const mobile = store.workspaceStatus?.mobile === true;
  const { disableScribble } = store;
  useEffect(() => {
    if (!mobile) return undefined;
    const disable = () => {
      disableScribble().catch(() => undefined);
    };
    disable();
    document.addEventListener('visibilitychange', disable);
    return () => document.removeEventListener('visibilitychange', disable);
  }, [mobile, disableScribble]);
}
