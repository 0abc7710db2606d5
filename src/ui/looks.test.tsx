import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { ClippedPath, splitPathTail, WrappingPath } from './PathText';
import { tooltipPlacement } from './Tooltips';

describe('tooltipPlacement', () => {
  const view = { width: 900, height: 600 };
  const size = { width: 120, height: 24 };
  it.each([
    ['below an element with room under it, centred on it', { left: 400, top: 100, width: 40, height: 20 }, { left: 360, top: 126 }],
    ['above an element at the bottom edge', { left: 400, top: 560, width: 40, height: 36 }, { left: 360, top: 530 }],
    ['inside the left edge', { left: 0, top: 100, width: 20, height: 20 }, { left: 8, top: 126 }],
    ['inside the right edge', { left: 880, top: 100, width: 20, height: 20 }, { left: 772, top: 126 }],
    // Taller than the window has room for either way: below, as near as it can be.
    ['below an element as tall as the window', { left: 400, top: 4, width: 40, height: 590 }, { left: 360, top: 600 }],
  ])('%s', (_, target, expected) => {
    const place = tooltipPlacement(target, size, view);
    expect(place).toEqual(expected);
  });

  it('never covers the element it describes', () => {
    for (let top = 0; top <= 580; top += 20) {
      const target = { left: 100, top, width: 200, height: 36 };
      const place = tooltipPlacement(target, size, view);
      const overlaps = place.top < target.top + target.height && place.top + size.height > target.top;
      expect(overlaps, `element at ${top}`).toBe(false);
    }
  });
});

describe('paths on screen', () => {
  it('splits a path into its folders and its name', () => {
    expect(splitPathTail('Projects/Alpha/Plan.md')).toEqual({ folders: 'Projects/Alpha/', name: 'Plan.md' });
    expect(splitPathTail('Plan.md')).toEqual({ folders: '', name: 'Plan.md' });
    expect(splitPathTail('C:\\Notes\\a-b.md')).toEqual({ folders: 'C:\\Notes\\', name: 'a-b.md' });
  });

  it('cuts the folders before the name', () => {
    const { container } = render(<ClippedPath path="Projects/Very long folder/Plan.md" />);
    const [folders, name] = [...container.firstElementChild!.children];
    expect(folders.textContent).toBe('Projects/Very long folder/');
    expect(name.textContent).toBe('Plan.md');
    // The folders give way; the name is cut only by the line's own width.
    expect(name.className.split(' ')).toEqual(expect.arrayContaining(['shrink-0', 'max-w-full', 'truncate']));
    expect(folders.className.split(' ')).toEqual(expect.arrayContaining(['min-w-0', 'truncate']));
  });

  it('wraps a path only after a separator, never inside a name', () => {
    const { container } = render(<WrappingPath path="/tmp/harrowmere-e2e-M5kdiE/Documents/Harrowmere" />);
    const pieces = [...container.querySelectorAll('span')].map((span) => span.textContent);
    expect(pieces).toEqual(['/', 'tmp/', 'harrowmere-e2e-M5kdiE/', 'Documents/', 'Harrowmere']);
    expect(container.querySelectorAll('wbr')).toHaveLength(pieces.length);
    expect(container.textContent).toBe('/tmp/harrowmere-e2e-M5kdiE/Documents/Harrowmere');
  });
});
