import { useRef, useSyncExternalStore, type RefObject } from 'react';
import { localDateKey } from '../paths/calendar-dates';
import { pathKey, remapPathPrefix, samePath } from '../paths/workspace-paths';
import type { OperationResult, WorkspaceStore } from '../store/types';
import type { NotePage } from '../styles/skins';
import { readStoredValue } from '../ui/storage';
import { brushStorageKey, parseBrush, type Brush, type InkStroke } from '../ink/document';
import { findTab, type NoteTab } from './tabs';
import { HistoryMap, type TextChange } from './undo';
import type { ViewNotice } from './notices';

export interface OpenRequest {
  path: string;
  id: number;
}

export interface CycleTabRequest {
  id: number;
  direction: 'next' | 'previous';
}

/** The store members the Notes view, its editor, ink layer and Calendar use. */
export type NotesStore = Pick<
  WorkspaceStore,
  | 'files'
  | 'dailyConfig'
  | 'data'
  | 'native'
  | 'dailyNoteDates'
  | 'readFile'
  | 'readDailyNote'
  | 'saveFile'
  | 'saveDailyNote'
  | 'saveFileCopy'
  | 'saveDailyNoteCopy'
  | 'readInk'
  | 'saveInk'
  | 'registerFlush'
  | 'registerPathRemap'
  | 'registerUnsavedCheck'
  | 'registerOpenPaths'
  | 'keepUnsavedText'
  | 'dropUnsavedText'
  | 'watchKeptAgain'
  | 'externalChange'
  | 'clearExternalChange'
  | 'dropExternalChanges'
  | 'createFile'
  | 'renameFile'
  | 'deleteFile'
  | 'readOrCreateDailyTemplate'
  | 'switching'
  | 'downloadFile'
>;

export interface NotesViewProps {
  store: NotesStore;
  focusMode: boolean;
  onFocusModeChange: (on: boolean) => void;
  openRequest: OpenRequest | null;
  onOpenRequestHandled: (id: number) => void;
  /** Hands the root the view's state while the view is shown (null once it is gone), so it can follow the active tab. */
  onScreen?: (screen: NotesState | null) => void;
  newDraftRequest?: number;
  closeTabRequest?: number;
  cycleTabRequest: CycleTabRequest | null;
  onNewDraftHandled: (value: number) => void;
  onCloseTabHandled: (value: number) => void;
  onCycleTabHandled: (id: number) => void;
  calendarVisible: boolean;
  onToggleCalendar: () => void;
  notePage: NotePage;
  sidebarHidden: boolean;
}

export interface RenameFieldState {
  path: string;
  value: string;
  error: string | null;
}

export interface PendingImport {
  path: string;
  content: string;
  name: string;
}

export interface ImportUndo {
  path: string;
  content: string;
}

/** Everything the view shows. */
export interface NotesScreen {
  tabs: NoteTab[];
  activePath: string | null;
  viewNotice: ViewNotice | null;
  selectedDate: string;
  /** Today's local date; it follows the clock past midnight. */
  today: string;
  renameField: RenameFieldState | null;
  importUndo: ImportUndo | null;
  pendingImport: PendingImport | null;
  draftToClose: string | null;
  /** A tab whose conflict dialog was put away with Escape; it shows again when the tab is chosen. */
  conflictHidden: string | null;
  toolbarOn: boolean;
  inkToolsOn: boolean;
  brush: Brush;
  drawAnyPointer: boolean;
}

/**
 * The view's state outside React: each part of the screen reads only the fields it shows, so a
 * keystroke, which changes one tab's text, renders the editor and the tab marks and nothing else.
 */
export class NotesState {
  private screen: NotesScreen;
  private readonly listeners = new Set<() => void>();

  constructor(initial: NotesScreen) {
    this.screen = initial;
  }

  readonly get = (): NotesScreen => this.screen;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Calls `listener` now and on every change after. */
  follow(listener: () => void): () => void {
    listener();
    return this.subscribe(listener);
  }

  set(fields: Partial<NotesScreen>): void {
    this.screen = { ...this.screen, ...fields };
    for (const listener of [...this.listeners]) listener();
  }

  /** For what no part shows (the caret and scroll of a tab): kept without a render. */
  setQuietly(fields: Partial<NotesScreen>): void {
    this.screen = { ...this.screen, ...fields };
  }

  updateTabs(change: (tabs: NoteTab[]) => NoteTab[]): void {
    this.set({ tabs: change(this.screen.tabs) });
  }

  patchTab(path: string, fields: Partial<NoteTab> | ((tab: NoteTab) => Partial<NoteTab>)): void {
    this.updateTabs((list) =>
      list.map((tab) => (samePath(tab.path, path) ? { ...tab, ...(typeof fields === 'function' ? fields(tab) : fields) } : tab)),
    );
  }

  tab(path: string | null): NoteTab | undefined {
    return path === null ? undefined : findTab(this.screen.tabs, path);
  }

  activeTab(): NoteTab | undefined {
    return this.tab(this.screen.activePath);
  }
}

export function shallowEqual<T extends object>(a: T, b: T): boolean {
  if (a === b) return true;
  const keys = Object.keys(a) as (keyof T)[];
  return keys.length === Object.keys(b).length && keys.every((key) => Object.is(a[key], b[key]));
}

/** The part of the screen `select` picks; the caller renders again only when that part changes. */
export function useNotes<T>(state: NotesState, select: (screen: NotesScreen) => T, equal: (a: T, b: T) => boolean = Object.is): T {
  const cache = useRef<{ screen: NotesScreen; select: (screen: NotesScreen) => T; value: T } | null>(null);
  const snapshot = () => {
    const screen = state.get();
    const cached = cache.current;
    if (cached && cached.screen === screen && cached.select === select) return cached.value;
    const picked = select(screen);
    const value = cached && equal(cached.value, picked) ? cached.value : picked;
    cache.current = { screen, select, value };
    return value;
  };
  return useSyncExternalStore(state.subscribe, snapshot);
}

/**
 * One write of a path at a time: a save that starts while another is out would send the
 * revision from before that one and be refused as an outside change.
 */
export class PathChain {
  private readonly tails = new Map<string, Promise<void>>();

  /** Whether a write of some path is still out. */
  get busy(): boolean {
    return this.tails.size > 0;
  }

  run<T>(path: string, work: () => Promise<T>): Promise<T> {
    const key = pathKey(path);
    const run = (this.tails.get(key) ?? Promise.resolve()).then(work, work);
    this.keep(
      key,
      run.then(
        () => undefined,
        () => undefined,
      ),
    );
    return run;
  }

  /** After a folder move, what is still out under an old path is waited for under the new one. */
  remap(from: string, to: string): void {
    for (const [key, tail] of [...this.tails]) {
      const moved = remapPathPrefix(key, from, to);
      if (moved === null || pathKey(moved) === key) continue;
      this.tails.delete(key);
      const waiting = this.tails.get(pathKey(moved));
      this.keep(pathKey(moved), waiting ? Promise.all([waiting, tail]).then(() => undefined) : tail);
    }
  }

  private keep(key: string, tail: Promise<void>): void {
    this.tails.set(key, tail);
    void tail.then(() => {
      for (const [name, kept] of this.tails) if (kept === tail) this.tails.delete(name);
    });
  }
}

/** A path that follows folder moves while the work that holds it is out. */
export interface FollowedPath {
  path: string;
}

export type Timers = Map<string, ReturnType<typeof setTimeout>>;

/** What the view's work shares: its state, the latest props and what outlives a render. */
export interface NotesCore {
  state: NotesState;
  live: NotesViewProps;
  saveTimers: Timers;
  /** When each waiting autosave is due (ms since the epoch). */
  saveDue: Map<string, number>;
  /** When each waiting autosave is due however the typing goes on (ms since the epoch). */
  saveCeiling: Map<string, number>;
  inkTimers: Timers;
  textHistory: HistoryMap<TextChange>;
  inkHistory: HistoryMap<InkStroke[]>;
  chain: PathChain;
  followed: Set<FollowedPath>;
  /** Notes whose removal has begun (lock keys). */
  removing: Set<string>;
  /** Failed saves tried again, by lock key: how many tries so far, and the timer of the next. */
  retries: Map<string, { attempt: number; timer: ReturnType<typeof setTimeout> | undefined }>;
  disposed: boolean;
  textarea: RefObject<HTMLTextAreaElement>;
  scroller: RefObject<HTMLDivElement>;
  fileInput: RefObject<HTMLInputElement>;
}

export const ok: OperationResult = { ok: true };
export const fail = (error: string): OperationResult => ({ ok: false, error });

function readStoredBrush(): Brush {
  return parseBrush(readStoredValue(brushStorageKey));
}

export function createNotesCore(props: NotesViewProps): NotesCore {
  return {
    state: new NotesState({
      tabs: [],
      activePath: null,
      viewNotice: null,
      selectedDate: localDateKey(),
      today: localDateKey(),
      renameField: null,
      importUndo: null,
      pendingImport: null,
      draftToClose: null,
      conflictHidden: null,
      toolbarOn: false,
      inkToolsOn: false,
      brush: readStoredBrush(),
      drawAnyPointer: false,
    }),
    live: props,
    saveTimers: new Map(),
    saveDue: new Map(),
    saveCeiling: new Map(),
    inkTimers: new Map(),
    textHistory: new HistoryMap<TextChange>(),
    inkHistory: new HistoryMap<InkStroke[]>(),
    chain: new PathChain(),
    followed: new Set(),
    removing: new Set(),
    retries: new Map(),
    disposed: false,
    textarea: { current: null },
    scroller: { current: null },
    fileInput: { current: null },
  };
}

/** Runs `work` with the path of a tab as it is after any folder move made meanwhile. */
export async function withFollowedPath<T>(core: NotesCore, path: string, work: (followed: FollowedPath) => Promise<T>): Promise<T> {
  const followed = { path };
  core.followed.add(followed);
  try {
    return await work(followed);
  } finally {
    core.followed.delete(followed);
  }
}

export function clearTimer(timers: Timers, path: string): void {
  for (const key of [...timers.keys()]) {
    if (samePath(key, path)) {
      clearTimeout(timers.get(key));
      timers.delete(key);
    }
  }
}

export function setActiveTab(core: NotesCore, path: string | null): void {
  const tab = core.state.tab(path);
  const { activePath } = core.state.get();
  // A notice tells of something done in the tab that was shown; another tab is a later action.
  const moved = activePath === null || path === null || !samePath(activePath, path) ? { viewNotice: null } : {};
  core.state.set(
    tab?.dailyDate
      ? { activePath: path, selectedDate: tab.dailyDate, conflictHidden: null, ...moved }
      : { activePath: path, conflictHidden: null, ...moved },
  );
}

const noSubscription = () => () => undefined;

/** The path of the active tab of `screen`, or null without a view or an active tab. */
export function useActivePath(screen: NotesState | null): string | null {
  return useSyncExternalStore(screen?.subscribe ?? noSubscription, () => screen?.get().activePath ?? null);
}

export function activeOf(screen: NotesScreen): NoteTab | undefined {
  return screen.activePath === null ? undefined : findTab(screen.tabs, screen.activePath);
}
