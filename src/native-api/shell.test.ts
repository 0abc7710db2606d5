import { afterEach, describe, expect, it, vi } from 'vitest';
import { download, hasShellInternals, invoke, listen, setCloseHandler, unlisten } from './shell';

afterEach(() => {
  delete window.__HARROWMERE_INTERNALS__;
});

describe('shell page library', () => {
  it('outside the desktop app every call rejects with a plain text', async () => {
    expect(hasShellInternals()).toBe(false);
    for (const call of [() => invoke('bootstrap_workspace'), () => listen('e', () => {}), () => unlisten('e', 1), () => download('a', 'b', 'c')]) {
      const error = await call().catch((e: unknown) => e);
      expect(typeof error).toBe('string');
    }
    expect(() => setCloseHandler(async () => true)).not.toThrow();
  });

  it('hands calls to the injected internals unchanged', async () => {
    const internals = {
      invoke: vi.fn().mockResolvedValue({ state: 'ready' }),
      listen: vi.fn().mockResolvedValue(3),
      unlisten: vi.fn().mockResolvedValue(undefined),
      setCloseHandler: vi.fn(),
      download: vi.fn().mockResolvedValue('/home/u/Downloads/a.json'),
    };
    window.__HARROWMERE_INTERNALS__ = internals;
    expect(hasShellInternals()).toBe(true);
    await expect(invoke('inspect_workspace_candidate', { path: '/x' })).resolves.toStrictEqual({ state: 'ready' });
    expect(internals.invoke).toHaveBeenCalledWith('inspect_workspace_candidate', { path: '/x' }, undefined);
    const handler = () => {};
    await expect(listen('workspace-file-change', handler)).resolves.toBe(3);
    expect(internals.listen).toHaveBeenCalledWith('workspace-file-change', handler);
    await unlisten('workspace-file-change', 3);
    expect(internals.unlisten).toHaveBeenCalledWith('workspace-file-change', 3);
    const flush = async () => true;
    setCloseHandler(flush);
    expect(internals.setCloseHandler).toHaveBeenCalledWith(flush);
    await expect(download('a.json', 'application/json', '{}')).resolves.toBe('/home/u/Downloads/a.json');
  });
});
