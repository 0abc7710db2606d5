import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { menuPlacement } from '../ui/Menu';
import { NoteMenu, noteMenuReach } from './NoteMenu';

afterEach(cleanup);

describe('NoteMenu', () => {
  it.each([
    [[500, 300], [1000, 700], { left: 500, top: 300 }],
    [[995, 690], [1000, 700], { left: 810, top: 600 }],
    [[-20, 2], [1000, 700], { left: 8, top: 8 }],
  ])('at %j in a window of %j sits at %j', ([x, y], [width, height], place) => {
    expect(menuPlacement(x, y, width, height, noteMenuReach)).toEqual(place);
  });

  it.each([
    ['Open', 'onOpen'],
    ['Open in New Tab', 'onOpenInNewTab'],
  ] as const)('%s opens the note, then closes the menu', (item, handler) => {
    const handlers = { onClose: vi.fn(), onOpen: vi.fn(), onOpenInNewTab: vi.fn() };
    render(<NoteMenu path="Notes/Plan.md" position={{ x: 10, y: 10 }} {...handlers} />);
    fireEvent.click(screen.getByRole('menuitem', { name: item }));
    expect(handlers[handler]).toHaveBeenCalledWith('Notes/Plan.md');
    expect(handlers.onClose).toHaveBeenCalledTimes(1);
  });

  it('opens 176 px wide with Open focused, and closes on Escape anywhere or on the backdrop', () => {
    const onClose = vi.fn();
    render(<NoteMenu path="Notes/Plan.md" position={{ x: 10, y: 10 }} onOpen={vi.fn()} onOpenInNewTab={vi.fn()} onClose={onClose} />);
    expect(screen.getByRole('menu', { name: 'Actions for Notes/Plan.md' }).style.width).toBe('176px');
    expect(document.activeElement?.textContent).toBe('Open');
    fireEvent.keyDown(document.body, { key: 'Escape' });
    fireEvent.click(screen.getByRole('button', { name: 'Close note menu' }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('leaves the focus where the user moved it when its host renders again', () => {
    const props = { path: 'a.md', position: { x: 10, y: 10 }, onOpen: vi.fn(), onOpenInNewTab: vi.fn() };
    const view = render(<NoteMenu {...props} onClose={() => undefined} />);
    screen.getByRole('menuitem', { name: 'Open in New Tab' }).focus();
    view.rerender(<NoteMenu {...props} onClose={() => undefined} />);
    expect(document.activeElement?.textContent).toBe('Open in New Tab');
  });
});
