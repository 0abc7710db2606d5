import { describe, expect, it, vi } from 'vitest';
import { deferred } from '../test/fake-api';
import type { KeptText } from '../records/types';
import { UnsavedKeepers } from './unsaved-keepers';

function commands() {
  const calls: string[] = [];
  const pending: ReturnType<typeof deferred<KeptText>>[] = [];
  return {
    calls,
    pending,
    keep: vi.fn((key: string, _name: string | null, content: string) => {
      calls.push(`keep ${key} ${content}`);
      const answer = deferred<KeptText>();
      pending.push(answer);
      return answer.promise;
    }),
    drop: vi.fn(async (key: string) => {
      calls.push(`drop ${key}`);
    }),
  };
}

const at = (path: string): KeptText => ({ path, inWorkspace: true });

describe('the keepers of unsaved text', () => {
  it('write a burst of texts of one editor as the first and the last, and answer every caller with the last', async () => {
    const sent = commands();
    const keepers = new UnsavedKeepers(sent);
    const first = keepers.keep('note:a', 'a.md', 'one');
    const second = keepers.keep('note:a', 'a.md', 'one two');
    const third = keepers.keep('note:a', 'a.md', 'one two three');
    sent.pending[0].resolve(at('copy'));
    await vi.waitFor(() => expect(sent.pending).toHaveLength(2));
    sent.pending[1].resolve(at('copy'));
    for (const answer of [first, second, third]) await expect(answer).resolves.toEqual({ ok: true, kept: at('copy') });
    expect(sent.calls).toEqual(['keep note:a one', 'keep note:a one two three']);
    expect(keepers.holds('note:a', 'one two three')).toBe(true);
    // The same text again sends nothing.
    await expect(keepers.keep('note:a', 'a.md', 'one two three')).resolves.toEqual({ ok: true, kept: at('copy') });
    expect(sent.calls).toHaveLength(2);
  });

  it('drop only what they keep, and a failed keep is answered with why and tried again next time', async () => {
    const sent = commands();
    const keepers = new UnsavedKeepers(sent);
    await keepers.drop('note:never');
    expect(sent.calls).toEqual([]);

    const failed = keepers.keep('note:a', 'a.md', 'text');
    sent.pending[0].reject('No space left on device (os error 28)');
    await expect(failed).resolves.toEqual({ ok: false, error: 'No space left on device (os error 28)' });
    expect(keepers.holds('note:a', 'text')).toBe(false);
    const again = keepers.keep('note:a', 'a.md', 'text');
    sent.pending[1].resolve(at('copy'));
    await expect(again).resolves.toEqual({ ok: true, kept: at('copy') });
    expect(keepers.held()).toEqual([{ key: 'note:a', name: 'a.md', kept: at('copy') }]);

    await keepers.drop('note:a');
    expect(sent.calls.at(-1)).toBe('drop note:a');
    expect(keepers.held()).toEqual([]);
  });

  it('ask again for a text they hold when told to look, and take the place the native side wrote it again', async () => {
    const sent = commands();
    const keepers = new UnsavedKeepers(sent);
    const kept = keepers.keep('note:a', 'a.md', 'text');
    sent.pending[0].resolve(at('copy'));
    await kept;
    const looked = keepers.keep('note:a', 'a.md', 'text', 'look');
    sent.pending[1].resolve(at('copy'));
    await expect(looked).resolves.toEqual({ ok: true, kept: at('copy') });
    expect(sent.calls).toEqual(['keep note:a text', 'keep note:a text']);
    // Told to look while that text's keep is still out, and then to keep it as it is: the look
    // still goes, since the copy may have been removed after the keep under way was written.
    const typed = keepers.keep('note:a', 'a.md', 'more');
    const lookWhileOut = keepers.keep('note:a', 'a.md', 'more', 'look');
    const trusted = keepers.keep('note:a', 'a.md', 'more');
    sent.pending[2].resolve(at('copy'));
    await vi.waitFor(() => expect(sent.pending).toHaveLength(4));
    sent.pending[3].resolve(at('copy'));
    await Promise.all([typed, lookWhileOut, trusted]);
    expect(sent.calls.slice(2)).toEqual(['keep note:a more', 'keep note:a more']);

    const heard: unknown[] = [];
    const stop = keepers.watchKeptAgain((key, result) => heard.push([key, result]));
    keepers.keptAgain('note:a', { ok: true, kept: { path: '/data/copy', inWorkspace: false } });
    keepers.keptAgain('note:never', { ok: true, kept: at('other') });
    stop();
    keepers.keptAgain('note:a', { ok: true, kept: at('later') });
    expect(heard).toEqual([['note:a', { ok: true, kept: { path: '/data/copy', inWorkspace: false } }]]);
    expect(keepers.held()).toEqual([{ key: 'note:a', name: 'a.md', kept: at('later') }]);
  });

  it('forget the editors of a Workspace left behind without touching their copies', async () => {
    const sent = commands();
    const keepers = new UnsavedKeepers(sent);
    const kept = keepers.keep('note:a', 'a.md', 'text');
    sent.pending[0].resolve(at('copy'));
    await kept;
    keepers.forgetAll();
    await keepers.dropAll();
    await keepers.drop('note:a');
    expect(sent.calls).toEqual(['keep note:a text']);
  });
});
