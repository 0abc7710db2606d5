import { fireEvent, render, screen } from '@testing-library/react';
import type { Brush } from './document';
import { InkToolbar } from './InkToolbar';

function setup(brush: Brush, drawAnyPointer = false) {
  const props = {
    brush,
    onBrushChange: vi.fn(),
    drawAnyPointer,
    onDrawAnyPointerChange: vi.fn(),
    onUndo: vi.fn(),
    onRedo: vi.fn(),
  };
  render(<InkToolbar {...props} />);
  return props;
}

const pressed = () =>
  screen
    .getAllByRole('button')
    .filter((button) => button.getAttribute('aria-pressed') === 'true')
    .map((button) => button.getAttribute('aria-label') ?? button.textContent);

describe('InkToolbar', () => {
  it('presses the current tool, colour and width', () => {
    setup({ tool: 'highlighter', color: '#22c55e', size: 5 }, true);
    expect(screen.getByRole('toolbar', { name: 'Drawing tools' })).toBeTruthy();
    expect(pressed()).toEqual(['Highlighter', 'Colour #22c55e', 'Stroke width 5', ' Finger / mouse']);
  });

  it.each([
    ['Eraser (removes whole strokes)', { tool: 'pen', color: '#ef4444', size: 2 }, { tool: 'eraser', color: '#ef4444', size: 2 }],
    ['Colour #3b82f6', { tool: 'highlighter', color: 'auto', size: 2 }, { tool: 'highlighter', color: '#3b82f6', size: 2 }],
    ['Text colour', { tool: 'eraser', color: '#ef4444', size: 2 }, { tool: 'pen', color: 'auto', size: 2 }],
    ['Stroke width 3', { tool: 'eraser', color: 'auto', size: 5 }, { tool: 'eraser', color: 'auto', size: 3 }],
  ] as const)('%s changes the brush as a whole', (name, brush, expected) => {
    const props = setup({ ...brush });
    fireEvent.click(screen.getByRole('button', { name }));
    expect(props.onBrushChange).toHaveBeenCalledWith(expected);
  });

  it('undoes, redoes and flips the finger-and-mouse switch', () => {
    const props = setup({ tool: 'pen', color: 'auto', size: 3 });
    fireEvent.click(screen.getByRole('button', { name: 'Undo drawing' }));
    fireEvent.click(screen.getByRole('button', { name: 'Redo drawing' }));
    const toggle = screen.getByTitle('Draw with finger or mouse too. Apple Pencil always draws.');
    expect(toggle.textContent).toBe(' Finger / mouse');
    fireEvent.click(toggle);
    expect([props.onUndo, props.onRedo].map((fn) => fn.mock.calls.length)).toEqual([1, 1]);
    expect(props.onDrawAnyPointerChange).toHaveBeenCalledWith(true);
  });
});
