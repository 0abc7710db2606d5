import { BrowserBackend } from './browser';
import type { Backend, StoreCore } from './engine-interface';
import { DesktopBackend } from './desktop';

/** The one place that asks whether the page runs in the desktop app. */
export function createBackend(core: StoreCore): Backend {
  return core.env.native ? new DesktopBackend(core) : new BrowserBackend(core);
}
