import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { Calendar } from './Calendar';

describe('Calendar cells', () => {
  it('draws the selected cell of a neighbouring month like any selected cell, with no grey of its own', () => {
    const props = { dailyDates: new Set<string>(), onSelectDate: () => undefined, native: true };
    const { rerender } = render(<Calendar {...props} selectedDate="2027-01-15" />);
    // The card stays on January; 28 December is one of its leading cells.
    rerender(<Calendar {...props} selectedDate="2026-12-28" />);
    const outside = screen.getByRole('button', { name: '2026-12-28' });
    const inside = screen.getByRole('button', { name: '2027-01-15' });
    expect(outside.getAttribute('aria-pressed')).toBe('true');
    expect(outside.className).toContain('text-white');
    expect(outside.className).not.toMatch(/text-slate-\d+/);
    const selectedOutside = outside.className.split(' ').sort();
    rerender(<Calendar {...props} selectedDate="2027-01-15" />);
    expect(inside.className.split(' ').sort()).toEqual(selectedOutside);
    // Unselected, it is greyed again.
    expect(screen.getByRole('button', { name: '2026-12-28' }).className).toContain('dark:text-slate-600');
  });
});
