export type TabShortcutAction = 'next-tab' | 'previous-tab' | 'new-tab' | 'close-tab';

export function tabShortcutAction(key: string, ctrl: boolean, meta: boolean, shift = false): TabShortcutAction | null {
  if (!ctrl && !meta) return null;
  if (key === 'Tab') return shift ? 'previous-tab' : 'next-tab';
  const lower = key.toLowerCase();
  if (lower === 't') return 'new-tab';
  if (lower === 'w') return 'close-tab';
  return null;
}
