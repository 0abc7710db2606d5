import { mirrorBlocks, type MirrorBlocks } from './mirrorBlocks';

function joined(state: MirrorBlocks): string {
  return state.blocks.map((block) => block.text).join('');
}

function line(n: number): string {
  return `line ${n} ${'x'.repeat(n % 40)}\n`;
}

describe('mirrorBlocks', () => {
  const base = Array.from({ length: 600 }, (_, n) => line(n)).join('');

  it('cuts the mirror text into blocks of whole lines', () => {
    const state = mirrorBlocks(base);
    expect(joined(state)).toBe(base + '\n');
    expect(state.blocks.length).toBeGreaterThan(4);
    for (const block of state.blocks) expect(block.text.endsWith('\n')).toBe(true);
  });

  it.each([
    ['a letter typed mid-note', (t: string) => t.slice(0, 9000) + 'a' + t.slice(9000)],
    ['a line feed typed mid-note', (t: string) => t.slice(0, 9000) + '\n' + t.slice(9000)],
    ['a line joined to the next', (t: string) => t.replace('line 300 ' + 'x'.repeat(20) + '\n', 'line 300 ')],
    ['text typed at the very end', (t: string) => t + 'tail'],
    ['a line feed typed at the very end', (t: string) => t + '\n'],
    ['text typed at the very start', (t: string) => '# ' + t],
    ['a lone carriage return before a line feed', (t: string) => t.slice(0, 9000) + '\r' + t.slice(9000)],
  ])('follows %s and replaces only the blocks it touches', (_name, edit) => {
    const before = mirrorBlocks(base);
    const text = edit(base);
    const after = mirrorBlocks(text, before);
    expect(joined(after)).toBe(text + '\n');
    for (const block of after.blocks) expect(block.text.endsWith('\n')).toBe(true);
    const kept = after.blocks.filter((block) => before.blocks.includes(block));
    expect(kept.length).toBeGreaterThanOrEqual(before.blocks.length - 2);
  });

  it('stays exact through a long run of random edits, down to an empty note and back', () => {
    let seed = 7;
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    let text = base;
    let state = mirrorBlocks(text);
    for (let step = 0; step < 400; step++) {
      const at = random(text.length + 1);
      const cut = Math.min(text.length - at, random(3) === 0 ? random(3000) : random(3));
      const insert = ['', 'a', '\n', 'b\nc', '\n\n', line(step)][random(6)];
      text = step === 200 ? '' : text.slice(0, at) + insert + text.slice(at + cut);
      state = mirrorBlocks(text, state);
      expect(joined(state)).toBe(text + '\n');
    }
    expect(state.blocks.every((block) => block.text.endsWith('\n'))).toBe(true);
  });
});
