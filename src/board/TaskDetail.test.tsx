import { cleanup, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { statusOrder } from '../store/operations/board-tasks';
import { task } from '../test/record-fixtures';
import { statusStyles } from './columns';
import { TaskDetail } from './TaskDetail';

afterEach(cleanup);

describe('task detail status choice', () => {
  it.each(statusOrder)('marks %s, and only it, as the current status', (current) => {
    render(
      <TaskDetail
        task={task('a', { status: current })}
        removed={false}
        onClose={() => undefined}
        onUpdate={() => undefined}
        onRestore={async () => ({ ok: true })}
        onDelete={() => undefined}
        onCycleStatus={() => undefined}
        guard={{
          registerUnsavedCheck: () => undefined,
          registerFlush: () => undefined,
          keepUnsavedText: async () => ({ ok: true, kept: null }),
          dropUnsavedText: async () => undefined,
          watchKeptAgain: () => () => undefined,
        }}
      />,
    );
    const buttons = within(screen.getByRole('group', { name: 'Status' })).getAllByRole('button');
    for (const button of buttons) {
      const chosen = button.textContent === statusStyles[current].label;
      expect(button.getAttribute('aria-pressed')).toBe(String(chosen));
      // The plain look of a compact action would take the badge's colours away again in dark
      // skins; the chosen one is framed and ticked instead.
      expect(button.classList.contains('compact-action')).toBe(!chosen);
      expect(button.querySelector('svg') !== null).toBe(chosen);
      if (chosen) for (const name of statusStyles[current].badgeClass.split(' ')) expect(button.classList).toContain(name);
    }
  });

});
