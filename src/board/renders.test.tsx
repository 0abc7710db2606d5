// Which cards draw again: every mounted card's contents cost time at each drop on a long Board,
// so a change must redraw only the cards whose task changed.
import { act, render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { useWorkspaceStore, type WorkspaceStore } from '../store';
import { fakeApi, nativeEnvironment, settle, snapshot } from '../test/fake-api';
import { task, workspace } from '../test/record-fixtures';
import { BoardView } from './BoardView';

// Each card's contents draw one status button; counting them counts content renders.
const drawn = vi.hoisted(() => ({ statuses: [] as string[] }));
vi.mock('./StatusButton', () => ({
  StatusButton: ({ status }: { status: string }) => {
    drawn.statuses.push(status);
    return null;
  },
}));

describe('card renders', () => {
  it('a change elsewhere in the store draws no card; a Board change draws only the changed one', async () => {
    const api = fakeApi();
    api.loadSnapshot.mockResolvedValue(
      snapshot({ data: workspace({ tasks: [task('a'), task('b', { sortOrder: 2 }), task('c', { column: 'col_done' })] }) }),
    );
    let store!: WorkspaceStore;
    function Board() {
      store = useWorkspaceStore(() => nativeEnvironment(api));
      return <BoardView store={store} sidebarHidden={false} />;
    }
    render(<Board />);
    await act(settle);
    expect(drawn.statuses).toHaveLength(3);

    drawn.statuses.length = 0;
    await act(async () => {
      await store.saveDailyNote('2024-05-02', 'typing');
      await store.refreshWorkspaceFiles();
    });
    expect(drawn.statuses).toEqual([]);

    await act(async () => {
      await store.cycleStatus('b');
    });
    expect(drawn.statuses).toEqual(['in_progress']);
  });
});
