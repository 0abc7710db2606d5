// What both routes check of the note editor: the toolbar's formats and the grid's place.

/** The formatting toolbar's buttons, each with what it writes on an empty line. */
export const toolbarFormats = [
  ['Heading', '## Heading'],
  ['Bold', '**bold text**'],
  ['Italic', '*italic text*'],
  ['Link', '[link text](https://)'],
  ['Bullet list', '- List item'],
  ['Numbered list', '1. List item'],
  ['Checklist', '- [ ] Task'],
  ['Code', '`code`'],
  ['Quote', '> Quote'],
];

/**
 * Runs in the page (Playwright's `evaluate`, or WebDriver's `return (${gridAgainstBaseline})()`):
 * the first line's baseline, measured from the font's own ascent, and the rules' offset.
 * The rules sit on the baselines when `baseline % line` is `offset`.
 */
export function gridAgainstBaseline() {
  const area = document.querySelector('textarea.note-input');
  const style = getComputedStyle(area);
  const line = parseFloat(style.lineHeight);
  const context = document.createElement('canvas').getContext('2d');
  context.font = `${style.fontSize} ${style.fontFamily}`;
  const metrics = context.measureText('x');
  const glyphBox = metrics.fontBoundingBoxAscent + metrics.fontBoundingBoxDescent;
  const baseline = parseFloat(style.paddingTop) + (line - glyphBox) / 2 + metrics.fontBoundingBoxAscent;
  const offset = parseFloat(getComputedStyle(area.parentElement).backgroundPositionY);
  return { line, baseline, offset };
}
