/**
 * The text area works in line feeds alone (its value turns every carriage return, alone or before
 * a line feed, into one), so a note written with carriage returns would lose them on its first
 * save. A tab keeps the style of its file and writes it back.
 */
export type LineEnds = 'lf' | 'crlf' | 'cr';

/** The style of the text's first line end; a text without one counts as line feeds. */
export function lineEndsOf(text: string): LineEnds {
  const at = text.search(/[\r\n]/);
  if (at < 0 || text[at] === '\n') return 'lf';
  return text[at + 1] === '\n' ? 'crlf' : 'cr';
}

/** The text as the text area holds it: every line end a line feed. */
export function withLineFeeds(text: string): string {
  return text.includes('\r') ? text.replace(/\r\n?/g, '\n') : text;
}

/** The text as its file holds it: every line end in `style`. */
export function withLineEnds(text: string, style: LineEnds): string {
  const fed = withLineFeeds(text);
  if (style === 'lf') return fed;
  return fed.replace(/\n/g, style === 'crlf' ? '\r\n' : '\r');
}
