export interface Panels {
  leftVisible: boolean;
  rightVisible: boolean;
}

export const panelsStorageKey = 'vexo-daily-ui-panels-v1';

/** Anything that is not a stored boolean shows the panel: hiding one by accident is worse. */
export function parsePanels(text: string | null): Panels {
  const defaults: Panels = { leftVisible: true, rightVisible: true };
  if (!text) return defaults;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return defaults;
  }
  const record = (parsed ?? {}) as { leftVisible?: unknown; rightVisible?: unknown };
  return {
    leftVisible: typeof record.leftVisible === 'boolean' ? record.leftVisible : true,
    rightVisible: typeof record.rightVisible === 'boolean' ? record.rightVisible : true,
  };
}

/** Focus mode hides both panels without touching what is stored. */
export function visiblePanels(panels: Panels, focusMode: boolean): Panels {
  return focusMode ? { leftVisible: false, rightVisible: false } : panels;
}
