import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeApi, nativeEngine } from '../test/fake-api';

const shell = vi.hoisted(() => ({
  desktop: false,
  download: vi.fn(async (_name: string, _type: string, _text: string) => '/home/u/Downloads/x.json'),
}));

/** The store's download in the desktop app (the shell saves it) or in a browser. */
function downloadFile(name: string, text: string, type?: string) {
  const engine = nativeEngine(fakeApi(), { native: shell.desktop, saveDownload: shell.download });
  return engine.operations.downloadFile(name, text, type);
}

afterEach(() => {
  shell.desktop = false;
  shell.download.mockClear();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("the store's downloadFile", () => {
  it('saves through the shell in the desktop app and reports where', async () => {
    shell.desktop = true;
    expect(await downloadFile('b.json', '{}', 'application/json')).toEqual({
      downloaded: true,
      path: '/home/u/Downloads/x.json',
    });
    expect(shell.download).toHaveBeenCalledWith('b.json', 'application/json', '{}');
    shell.download.mockRejectedValueOnce('No space left on device (os error 28)');
    expect(await downloadFile('b.json', '{}')).toEqual({ downloaded: false, error: 'No space left on device (os error 28)' });
  });

  it('offers an anchor download in a browser', async () => {
    const created = vi.fn(() => 'blob:1');
    vi.stubGlobal('URL', Object.assign(URL, { createObjectURL: created, revokeObjectURL: vi.fn() }));
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
    expect(await downloadFile('b.json', '{}')).toEqual({ downloaded: true, path: null });
    expect(click).toHaveBeenCalled();
    expect(shell.download).not.toHaveBeenCalled();
  });

  it('reports a dismissed share sheet as not downloaded', async () => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (iPhone; CPU iPhone OS 17_0)');
    const share = vi.fn(async () => {
      throw Object.assign(new Error('Share canceled'), { name: 'AbortError' });
    });
    vi.stubGlobal('navigator', Object.assign(navigator, { canShare: () => true, share }));
    expect(await downloadFile('b.json', '{}')).toEqual({ downloaded: false, error: null });
    expect(share).toHaveBeenCalled();
  });
});
