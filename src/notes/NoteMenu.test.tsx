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

  it('focuses Open, opens the note from either item and closes; Escape and the backdrop close it', () => {
    const handlers = { onClose: vi.fn(), onOpen: vi.fn(), onOpenInNewTab: vi.fn() };
    render(<NoteMenu path="Notes/Plan.md" position={{ x: 10, y: 10 }} {...handlers} />);
    const menu = screen.getByRole('menu', { name: 'Actions for Notes/Plan.md' });
    expect(document.activeElement?.textContent).toBe('Open');
    fireEvent.click(screen.getByRole('menuitem', { name: 'Open in New Tab' }));
    expect(handlers.onOpenInNewTab).toHaveBeenCalledWith('Notes/Plan.md');
    expect(handlers.onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Open' }));
    expect(handlers.onOpen).toHaveBeenCalledWith('Notes/Plan.md');
    fireEvent.keyDown(document.body, { key: 'Escape' });
    fireEvent.click(screen.getByRole('button', { name: 'Close note menu' }));
    expect(handlers.onClose).toHaveBeenCalledTimes(4);
    expect(menu.style.width).toBe('176px');
  });

  it('leaves the focus where the user moved it when its host renders again', () => {
    const props = { path: 'a.md', position: { x: 10, y: 10 }, onOpen: vi.fn(), onOpenInNewTab: vi.fn() };
    const view = render(<NoteMenu {...props} onClose={() => undefined} />);
    screen.getByRole('menuitem', { name: 'Open in New Tab' }).focus();
    view.rerender(<NoteMenu {...props} onClose={() => undefined} />);
    expect(document.activeElement?.textContent).toBe('Open in New Tab');
  });
});
