const namedByCode: Record<string, string> = {
  Tab: 'Tab',
  Enter: 'Enter',
  NumpadEnter: 'Enter',
  Escape: 'Escape',
  Backslash: '\\',
  Space: ' ',
  ContextMenu: 'ContextMenu',
};

/**
 * The key a keyboard event names. The desktop engine reports some combinations as
 * "Unidentified" (Shift+Tab among them) while their physical key is still known; the key is
 * then read from that, so shortcuts hold with Shift as without.
 */
export function keyOf(event: Pick<KeyboardEvent, 'key' | 'code'>): string {
  if (event.key !== 'Unidentified' && event.key !== '') return event.key;
  const code = event.code ?? '';
  if (code in namedByCode) return namedByCode[code];
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1].toLowerCase();
  const digit = /^Digit(\d)$/.exec(code);
  if (digit) return digit[1];
  if (/^F\d{1,2}$/.test(code)) return code;
  return event.key;
}
