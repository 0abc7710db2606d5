import { cleanup, fireEvent, render } from '@testing-library/react';
import { useRef } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useEscape } from './escape';

function Layer({ onEscape, active = true }: { onEscape: () => void; active?: boolean }) {
  useEscape(onEscape, active);
  return <button type="button">inside</button>;
}

afterEach(cleanup);

describe('useEscape', () => {
  it('closes only the latest open layer, wherever the focus is, and passes the key on to nothing else', () => {
    const below = vi.fn();
    const above = vi.fn();
    const outside = vi.fn();
    window.addEventListener('keydown', outside);
    const first = render(<Layer onEscape={below} />);
    const second = render(<Layer onEscape={above} />);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(above).toHaveBeenCalledTimes(1);
    expect(below).not.toHaveBeenCalled();
    expect(outside).not.toHaveBeenCalled();

    second.unmount();
    fireEvent.keyDown(first.getByRole('button'), { key: 'Escape' });
    expect(below).toHaveBeenCalledTimes(1);
    first.unmount();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(outside).toHaveBeenCalledTimes(1);
    window.removeEventListener('keydown', outside);
  });

  it('passes over a layer inside a view that is not shown, though it opened last', () => {
    const shown = vi.fn();
    const behind = vi.fn();
    function Hidden() {
      const box = useRef<HTMLDivElement>(null);
      useEscape(behind, true, box);
      return (
        <div aria-hidden="true">
          <div ref={box} />
        </div>
      );
    }
    render(<Layer onEscape={shown} />);
    render(<Hidden />);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(shown).toHaveBeenCalledTimes(1);
    expect(behind).not.toHaveBeenCalled();
  });

  it('ignores other keys and layers that are not active', () => {
    const onEscape = vi.fn();
    render(<Layer onEscape={onEscape} active={false} />);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    fireEvent.keyDown(document.body, { key: 'Enter' });
    expect(onEscape).not.toHaveBeenCalled();
  });
});
