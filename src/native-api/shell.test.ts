import { afterEach, describe, expect, it, vi } from 'vitest';
import { errorText, Refusal, refusalCode } from '../records/refusal';
import { download, hasShellInternals, invoke, listen, setCloseHandler, unlisten } from './shell';

afterEach(() => {
  delete window.__HARROWMERE_INTERNALS__;
});

describe('shell page library', () => {
  it('outside the desktop app every call is refused', async () => {
    expect(hasShellInternals()).toBe(false);
    for (const call of [() => invoke('bootstrap_workspace'), () => listen('e', () => {}), () => unlisten('e', 1), () => download('a', 'b', 'c')]) {
      const error = await call().catch((e: unknown) => e);
      expect(error).toBeInstanceOf(Refusal);
      expect(errorText(error)).toBe('The Harrowmere desktop shell is not available.');
    }
    expect(() => setCloseHandler(async () => true)).not.toThrow();
  });

  it('every call rejects with a refusal that keeps the text whole, its kind and its code', async () => {
    const refused = (text: string, kind?: string, code?: string | null) => Promise.reject(Object.assign(new Error(text), { kind, code }));
    window.__HARROWMERE_INTERNALS__ = {
      invoke: vi.fn(() => refused('EXTERNAL_CHANGE|This file changed outside Harrowmere.', 'other', 'EXTERNAL_CHANGE')),
      listen: vi.fn(() => refused('invalid args `event` for command `shell:event.listen`: missing', 'invalid-input', null)),
      unlisten: vi.fn(() => Promise.reject('a text from an older shell')),
      setCloseHandler: vi.fn(),
      download: vi.fn(() => refused('No space left on device (os error 28)', 'os', null)),
    };
    const failures = await Promise.all(
      [invoke('save_workspace_file'), listen('e', () => {}), unlisten('e', 1), download('a', 'b', 'c')].map((p) => p.catch((e: unknown) => e)),
    );
    expect(failures.map((e) => [e instanceof Refusal, errorText(e), refusalCode(e), (e as Refusal).kind])).toEqual([
      [true, 'EXTERNAL_CHANGE|This file changed outside Harrowmere.', 'EXTERNAL_CHANGE', 'other'],
      [true, 'invalid args `event` for command `shell:event.listen`: missing', null, 'invalid-input'],
      [true, 'a text from an older shell', null, 'other'],
      [true, 'No space left on device (os error 28)', null, 'os'],
    ]);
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
