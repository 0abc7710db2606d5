import type { FileEntry } from '../records/types';
import {
  applyFormat,
  extractWikiLinks,
  isExcalidrawNote,
  parseChecklist,
  resolveWikiLink,
  toggleChecklistLine,
} from './markdown';

/** Writes a selection into text as [ and ] so a case reads as what the user sees. */
function marked(result: { value: string; start: number; end: number }): string {
  const { value, start, end } = result;
  return value.slice(0, start) + '[' + value.slice(start, end) + ']' + value.slice(end);
}

function format(text: string, kind: string): string {
  const start = text.indexOf('[');
  const end = text.indexOf(']') - 1;
  const plain = text.replace('[', '').replace(']', '');
  return marked(applyFormat(plain, start, end, kind));
}

describe('applyFormat', () => {
  it.each([
    // kind, text with the selection in brackets, expected text with the new selection
    ['bold', 'a []b', 'a **[bold text]**b'],
    ['bold', 'a [word] b', 'a **[word]** b'],
    ['italic', '[]', '*[italic text]*'],
    ['code', 'x [y] z', 'x `[y]` z'],
    ['code', '[]', '`[code]`'],
    ['code', '[one\ntwo]', '```\n[one\ntwo]\n```'],
    ['link', 'see [docs]!', 'see [[docs]](https://)!'],
    ['link', '[]', '[[link text]](https://)'],
    ['heading', 'ab[cd]', 'ab[## cd]'],
    ['heading', '[]', '[## Heading]'],
    ['bullet', '[one\ntwo]', '[- one\n- two]'],
    ['bullet', '[one\n\ntwo]', '[- one\n- \n- two]'],
    ['numbered', '[a\nb\nc]', '[1. a\n2. b\n3. c]'],
    ['numbered', '[]', '[1. List item]'],
    ['checklist', '[]', '[- [ ] Task]'],
    ['quote', '[> q]', '[> > q]'],
    ['unknown', '[q]', '[> q]'],
  ])('%s on %j gives %j', (kind, text, expected) => {
    expect(format(text, kind)).toBe(expected);
  });

  it('keeps each selected line’s carriage return at its end', () => {
    expect(applyFormat('a\r\nb\r\nc', 0, 5, 'bullet').value).toBe('- a\r\n- b\r\nc');
    expect(applyFormat('a\r\nb', 0, 4, 'numbered').value).toBe('1. a\r\n2. b');
  });
});

describe('checklists', () => {
  it('reads items with either mark, any indent and any line ends', () => {
    const text = '- [ ] one\r\n  - [x] two\n- [X]\tthree\r\n- [ ]\n- [ ] \nplain\n- [y] no';
    expect(parseChecklist(text)).toEqual([
      { line: 0, checked: false, text: 'one' },
      { line: 1, checked: true, text: 'two' },
      { line: 2, checked: true, text: 'three' },
      { line: 4, checked: false, text: '' },
    ]);
  });

  it.each([
    ['checks an unchecked item', '- [ ] a\n- [ ] b', 1, '- [ ] a\n- [x] b'],
    ['unchecks either mark', '- [X] a\n  - [x] b', 1, '- [X] a\n  - [ ] b'],
    ['toggles a marker with no text after it', 'x\n- [ ]', 1, 'x\n- [x]'],
    ['leaves a line without a marker', 'text\n- [ ] a', 0, 'text\n- [ ] a'],
    ['ignores a line out of range', '- [ ] a', 3, '- [ ] a'],
    ['keeps carriage-return line ends', '- [ ] a\r\n- [ ] b\r\n', 0, '- [x] a\r\n- [ ] b\r\n'],
    ['rejoins mixed line ends with CRLF', 'a\n- [ ] b\r\nc\n', 1, 'a\r\n- [x] b\r\nc\r\n'],
  ])('%s', (_name, text, line, expected) => {
    expect(toggleChecklistLine(text, line)).toBe(expected);
  });
});

describe('wiki links', () => {
  it('lists bare note targets once, in order', () => {
    const text = [
      '[[Plan|shown]] [[Plan#Section]] [[Other^block]] [[  ]] [[ Spaced ]]',
      '[[image.png]] [[Version 1.2]] [[Draw.excalidraw]] [[Notes/a.MD]] [[plan]]',
      '[[broken\nlink]] [[]]',
    ].join('\n');
    expect(extractWikiLinks(text)).toEqual(['Plan', 'Other', 'Spaced', 'Draw.excalidraw', 'Notes/a.MD', 'plan']);
  });

  it('finds the links the rule describes wherever brackets pile up', () => {
    // Every text of these pieces up to four long, against the rule written as a pattern.
    const rule = (text: string) => [...text.matchAll(/\[\[([^\]\n]+)\]\]/g)].map((match) => match[1].trim()).filter(Boolean);
    const pieces = ['[', ']', 'a', '\n', '[[', ']]'];
    let texts = [''];
    for (let length = 0; length < 4; length++) texts = [...texts, ...texts.flatMap((text) => pieces.map((piece) => text + piece))];
    for (const text of new Set(texts)) expect(extractWikiLinks(text), JSON.stringify(text)).toEqual([...new Set(rule(text))]);
  });

  const file = (relativePath: string): FileEntry => ({
    relativePath,
    name: relativePath.split('/').pop()!,
    extension: 'md',
    size: 0,
    modifiedAtMs: null,
  });
  const files = [file('Projects/Plan.md'), file('Archive/plan.txt'), file('Plan.markdown'), file('Notes/Ideas.md')];

  it.each([
    ['exact path, any case and extension', 'projects/plan', 'Projects/Plan.md'],
    ['backslashes as separators', 'Projects\\Plan.md', 'Projects/Plan.md'],
    ['top-level note by path first', 'plan', 'Plan.markdown'],
    ['a name found in any folder', 'ideas.TXT', 'Notes/Ideas.md'],
    ['nothing', 'missing', undefined],
  ])('resolves %s', (_name, target, expected) => {
    expect(resolveWikiLink(target, files)?.relativePath).toBe(expected);
  });
});

describe('isExcalidrawNote', () => {
  it.each([
    ['Drawing.Excalidraw.MD', 'anything', true],
    ['a.md', '---\ntitle: x\nexcalidraw-plugin: parsed\n---\nbody', true],
    ['a.md', '---\r\nEXCALIDRAW-PLUGIN  : raw\r\n---', true],
    ['a.md', '---\nexcalidraw-plugin: parsed\n---x\n', false],
    ['a.md', '---\nexcalidraw-plugin: parsed\n', false],
    ['a.md', '\n---\nexcalidraw-plugin: parsed\n---\n', false],
    ['a.md', '---\ntags: [excalidraw-plugin]\n---\n', false],
    ['a.md', '---\n---\nexcalidraw-plugin: x\n---\n', false],
    ['a.md', '---\nexcalidraw-plugin: x\r\n---', true],
    ['a.md', '---\nexcalidraw-plugin: x\n---\r', false],
    ['a.md', '---\nexcalidraw-plugin: x\n', false],
  ])('%s %j is %s', (path, text, expected) => {
    expect(isExcalidrawNote(path, text)).toBe(expected);
  });
});
