import { MirrorBlocks } from './mirrorBlocks';

function line(n: number): string {
  return `line ${n} ${'x'.repeat(n % 40)}\n`;
}

function blockNodes(element: HTMLElement): Text[] {
  return [...element.children].map((child) => child.firstChild as Text);
}

function expectMirrorOf(element: HTMLElement, text: string) {
  expect(element.textContent).toBe(text + '\n');
  for (const child of element.children) {
    expect(child.childNodes).toHaveLength(1);
    expect(child.textContent!.endsWith('\n')).toBe(true);
  }
}

describe('MirrorBlocks', () => {
  const base = Array.from({ length: 600 }, (_, n) => line(n)).join('');

  function shown(text: string): { element: HTMLElement; mirror: MirrorBlocks } {
    const element = document.createElement('div');
    const mirror = new MirrorBlocks(element);
    mirror.show(text);
    return { element, mirror };
  }

  it('cuts the mirror text into blocks of whole lines, and an empty note into one empty line', () => {
    const { element } = shown(base);
    expectMirrorOf(element, base);
    expect(element.children.length).toBeGreaterThan(4);
    expectMirrorOf(shown('').element, '');
  });

  it.each([
    ['a letter typed mid-note', (t: string) => t.slice(0, 9000) + 'a' + t.slice(9000), 0],
    ['a line feed typed mid-note', (t: string) => t.slice(0, 9000) + '\n' + t.slice(9000), 0],
    ['a lone carriage return before a line feed', (t: string) => t.slice(0, 9000) + '\r' + t.slice(9000), 0],
    ['text typed at the very end', (t: string) => t + 'tail', 0],
    ['a line feed typed at the very end', (t: string) => t + '\n', 0],
    ['text typed at the very start', (t: string) => '# ' + t, 0],
    ['a line joined to the next', (t: string) => t.replace('line 300 ' + 'x'.repeat(20) + '\n', 'line 300 '), 2],
    ['a long paste into one block', (t: string) => t.slice(0, 9000) + t.slice(0, 20000) + t.slice(9000), 60],
  ])('follows %s, keeping the blocks it does not touch', (_name, edit, replacedAtMost) => {
    const { element, mirror } = shown(base);
    const before = blockNodes(element);
    const text = edit(base);
    mirror.show(text);
    expectMirrorOf(element, text);
    const kept = blockNodes(element).filter((node) => before.includes(node));
    expect(kept.length).toBeGreaterThanOrEqual(before.length - 1 - replacedAtMost);
  });

  it.each([
    ['a letter mid-note', 9000, 0, 'a'],
    ['a line feed mid-note', 9000, 0, '\n'],
    ['a letter at the very start', 0, 0, '#'],
    ['a letter at the very end', -1, 0, '!'],
    ['a letter over a selection across blocks', 1000, 3000, 'z'],
  ])('takes %s from where the edit is said to be, without comparing', (_name, at, removed, inserted) => {
    const { element, mirror } = shown(base);
    const where = at < 0 ? base.length : at;
    const text = base.slice(0, where) + inserted + base.slice(where + removed);
    mirror.show(text, { at: where, removed });
    expectMirrorOf(element, text);
  });

  it('stays exact through a long run of random edits, down to an empty note and back', () => {
    let seed = 7;
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    let text = base;
    const { element, mirror } = shown(text);
    for (let step = 0; step < 400; step++) {
      const at = random(text.length + 1);
      const cut = Math.min(text.length - at, random(3) === 0 ? random(3000) : random(3));
      const insert = ['', 'a', '\n', 'b\nc', '\n\n', line(step).repeat(random(3) === 0 ? 200 : 1)][random(6)];
      text = step === 200 ? '' : text.slice(0, at) + insert + text.slice(at + cut);
      mirror.show(text);
      expect(element.textContent).toBe(text + '\n');
    }
    expectMirrorOf(element, text);
    // Edits in place never let one block take over the note.
    for (const node of blockNodes(element)) expect(node.length).toBeLessThan(5000);
  });
});
