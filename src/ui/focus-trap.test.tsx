import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { Modal } from './Modal';

afterEach(cleanup);

describe('a dialog that holds the focus', () => {
  it('takes back keys sent behind it, but leaves them to a dialog that opens over it', async () => {
    const { rerender } = render(
      <>
        <textarea aria-label="behind" />
        <Modal label="Paused" holdFocus onEscape={() => undefined}>
          <button type="button">Answer</button>
        </Modal>
      </>,
    );
    const paused = screen.getByRole('dialog', { name: 'Paused' });
    expect(document.activeElement).toBe(paused);
    act(() => screen.getByLabelText('behind').focus());
    expect(document.activeElement).toBe(paused);
    fireEvent.keyDown(screen.getByLabelText('behind'), { key: 'a' });
    expect(document.activeElement).toBe(paused);

    rerender(
      <>
        <textarea aria-label="behind" />
        <Modal label="Paused" holdFocus onEscape={() => undefined}>
          <button type="button">Answer</button>
        </Modal>
        <Modal label="Closing" onEscape={() => undefined}>
          <button type="button" autoFocus>
            Keep editing
          </button>
        </Modal>
      </>,
    );
    const keep = screen.getByRole('button', { name: 'Keep editing' });
    act(() => keep.focus());
    await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(document.activeElement).toBe(keep);
    fireEvent.keyDown(keep, { key: 'Tab' });
    expect(document.activeElement).toBe(keep);
  });

  it('holds nothing while the view it belongs to is not shown', () => {
    render(
      <>
        <input aria-label="task title" />
        <div aria-hidden="true">
          <Modal label="Paused" holdFocus onEscape={() => undefined}>
            <button type="button">Answer</button>
          </Modal>
        </div>
      </>,
    );
    const field = screen.getByLabelText('task title');
    act(() => field.focus());
    const typed = fireEvent.keyDown(field, { key: 'a' });
    expect(typed).toBe(true);
    expect(document.activeElement).toBe(field);
  });
});
