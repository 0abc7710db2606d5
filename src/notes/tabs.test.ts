import { describe, expect, it } from 'vitest';
import { applyExternalChange, blankTab, cycleActivePath, nextActivePath, openTab, remapTabPaths, renameTabPath } from './tabs';

const tab = blankTab;

const three = [tab('a.md'), tab('b.md'), tab('c.md')];

describe('tab model', () => {
  it('activates an open tab under another letter case instead of opening a second', () => {
    const result = openTab([tab('Notes/Plan.md')], tab('notes\\plan.md'));
    expect(result).toEqual({ tabs: [tab('Notes/Plan.md')], activePath: 'Notes/Plan.md', created: false });
    expect(openTab(three, tab('d.md')).tabs.map((t) => t.path)).toEqual(['a.md', 'b.md', 'c.md', 'd.md']);
  });

  it.each([
    ['c.md', 'b.md'],
    ['a.md', 'b.md'],
    ['x.md', 'a.md'],
  ])('closing %s activates %s', (closing, next) => {
    expect(nextActivePath(three, closing)).toBe(next);
  });

  it('has nothing to activate after the only tab', () => {
    expect(nextActivePath([tab('a.md')], 'a.md')).toBeNull();
    expect(nextActivePath([], 'a.md')).toBeNull();
  });

  it('cycles with wrap-around and leaves odd cases alone', () => {
    expect(cycleActivePath(three, 'a.md', 'previous')).toBe('c.md');
    expect(cycleActivePath(three, 'C.md', 'next')).toBe('a.md');
    expect(cycleActivePath(three, 'x.md', 'next')).toBe('x.md');
    expect(cycleActivePath([tab('a.md')], 'a.md', 'next')).toBe('a.md');
    expect(cycleActivePath(three, null, 'next')).toBeNull();
  });

  it('re-maps and renames paths without touching other tabs', () => {
    const moved = remapTabPaths([tab('Notes/Sub/a.md'), tab('Notes2/a.md')], 'notes', 'Archive/Notes');
    expect(moved.map((t) => t.path)).toEqual(['Archive/Notes/Sub/a.md', 'Notes2/a.md']);
    expect(renameTabPath(three, 'B.MD', 'z.md').map((t) => t.path)).toEqual(['a.md', 'z.md', 'c.md']);
  });

  it('applies an outside change: clean tabs take it, dirty ones keep their text in a conflict', () => {
    const clean = tab('a.md', { content: 'old', savedContent: 'old' });
    expect(applyExternalChange(clean, 'modified', 'new')).toMatchObject({ content: 'new', savedContent: 'new', conflict: null });
    const dirty = tab('a.md', { content: 'mine', savedContent: 'old' });
    expect(applyExternalChange(dirty, 'modified', 'new')).toMatchObject({ content: 'mine', conflict: { kind: 'changed', external: 'new' } });
    expect(applyExternalChange(clean, 'removed')).toMatchObject({ content: 'old', missing: true, conflict: { kind: 'removed', external: '' } });
  });
});
