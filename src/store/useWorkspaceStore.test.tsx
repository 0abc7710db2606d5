import { act, render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { fakeApi, memoryStorage, settle } from '../test/fake-api';
import type { WorkspaceStore } from './types';
import { useWorkspaceStore } from './useWorkspaceStore';

describe('useWorkspaceStore', () => {
  it('starts once, re-renders on every change, and keeps its operations stable', async () => {
    const api = fakeApi();
    const seen: WorkspaceStore[] = [];
    function Probe() {
      seen.push(
        useWorkspaceStore(() => ({
          native: true,
          api,
          indexedDB: () => undefined,
          localStorage: () => memoryStorage(),
          now: () => new Date('2024-05-02T10:00:00.000Z'),
        })),
      );
      return null;
    }
    render(<Probe />);
    await act(settle);
    const last = seen.at(-1)!;
    expect(seen[0].ready).toBe(false);
    expect(last.ready).toBe(true);
    expect(last.workspaceStatus?.state).toBe('ready');
    expect(last.saveDailyNote).toBe(seen[0].saveDailyNote);
    expect(api.bootstrap).toHaveBeenCalledTimes(1);

    await act(async () => {
      await last.setTheme('light');
    });
    expect(seen.at(-1)!.data.settings.theme).toBe('light');
  });
});
