import { useCallback, useEffect, useState } from 'react';
import { readStoredValue, writeStoredValue } from '../ui/storage';
import { panelsStorageKey, parsePanels, type Panels } from './panel-visibility';

export type SetLeftVisible = (leftVisible: boolean | ((current: boolean) => boolean)) => void;

/** Whether the sidebar and the calendar are shown, remembered across starts. */
export function usePanels() {
  const [panels, setPanels] = useState<Panels>(() => parsePanels(readStoredValue(panelsStorageKey)));

  useEffect(() => {
    writeStoredValue(panelsStorageKey, JSON.stringify(panels));
  }, [panels]);

  const setLeftVisible: SetLeftVisible = useCallback((leftVisible) => {
    setPanels((current) => {
      const next = typeof leftVisible === 'function' ? leftVisible(current.leftVisible) : leftVisible;
      return next === current.leftVisible ? current : { ...current, leftVisible: next };
    });
  }, []);

  const toggleCalendar = useCallback(() => setPanels((current) => ({ ...current, rightVisible: !current.rightVisible })), []);

  return { panels, setLeftVisible, toggleCalendar };
}
