import {
  Archive,
  CalendarDays,
  Download,
  FileText,
  Focus,
  PenLine,
  Trash2,
  Upload,
} from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { joinClassNames as cn } from '../ui/classNames';
import { downloadFile } from '../backup/download';
import { Calendar } from '../daily/Calendar';
import { dailyDatesInFiles, localDateKey } from '../paths/calendar-dates';
import { emptyNameText, noteTitle, splitFileName, stripErrorCode, validateNoteRename } from '../paths/note-names';
import type { DailyConfig, DailyNote, FileChangeEvent, NoteFile } from '../records/types';
import { confirmAction } from '../ui/confirmAction';
import type { OperationResult, WorkspaceStore } from '../store/types';

export interface OpenRequest {
  path: string;
  id: number;
}

export interface CycleTabRequest {
  id: number;
  direction: 'next' | 'previous';
}

import { dailyDateFromPath, dailyNotePath, normalizePath, remapPathKeys, remapPathPrefix, samePath } from '../paths/workspace-paths';
import { noteLineHeight, type NotePage } from '../styles/skins';
import { readImportFile } from './import-file';
import { Dialog, RenameField, SaveDraftDialog, SaveStateLabel, TabStrip, TasksPanel } from './parts';
import { FormattingToolbar } from '../editor/FormattingToolbar';
import { isExcalidrawNote, toggleChecklistLine } from '../editor/markdown';
import { NoteEditor } from '../editor/NoteEditor';
import { brushStorageKey, newInkDocument, parseBrush, parseInkDocument, type Brush, type InkStroke } from '../ink/document';
import { InkToolbar } from '../ink/InkToolbar';
import {
  applyExternalChange,
  cycleActivePath,
  findTab,
  isDirty,
  nextActivePath,
  openTab,
  remapTabPaths,
  removeTab,
  renameTabPath,
  type NoteTab,
} from './tabs';
import { fullDailyDate } from './titles';
import { diffTexts, HistoryMap, invertChange, revertChange, type TextChange } from './undo';

/** The store members the Notes view, its editor, ink layer and Calendar use. */
export type NotesStore = Pick<
  WorkspaceStore,
  | 'files'
  | 'dailyConfig'
  | 'data'
  | 'native'
  | 'readFile'
  | 'reloadDaily'
  | 'saveFile'
  | 'saveNote'
  | 'saveFileCopy'
  | 'saveNoteCopy'
  | 'readInk'
  | 'saveInk'
  | 'registerFlush'
  | 'registerPathRemap'
  | 'externalChange'
  | 'clearExternalChange'
  | 'dropExternalChanges'
  | 'createFile'
  | 'renameFile'
  | 'deleteFile'
  | 'getDailyTemplate'
  | 'switching'
>;

export interface NotesViewProps {
  store: NotesStore;
  focusMode: boolean;
  onFocusModeChange: (on: boolean) => void;
  openRequest: OpenRequest | null;
  onOpenRequestHandled: (id: number) => void;
  onActivePathChange: (path: string | null) => void;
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

export const nonUtf8Reason = 'This file is open read-only because its encoding is not UTF-8. Original bytes are protected.';
export const excalidrawReason =
  'Excalidraw drawing: shown read-only so the drawing data cannot be damaged. Open it in Obsidian or Excalidraw to view and edit the drawing.';
const draftUnsavedText = 'Name, discard, or cancel the untitled draft before continuing.';
const dailyRenameText = 'Daily filenames are managed by the Calendar.';
const saveDelayMs = 700;

const ok: OperationResult = { ok: true };
const fail = (error: string): OperationResult => ({ ok: false, error });

/** An Error carries its own message; a native refusal arrives as plain text and gets the fixed one. */
function messageOr(error: unknown, fallback: string): string {
  return error instanceof Error ? error.message : fallback;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function tabFromFile(file: NoteFile | DailyNote, config: DailyConfig): NoteTab {
  const excalidraw = isExcalidrawNote(file.relativePath, file.content);
  return {
    path: file.relativePath,
    content: file.content,
    savedContent: file.content,
    writable: file.writableAsUtf8 && !excalidraw,
    readOnlyReason: excalidraw ? excalidrawReason : file.writableAsUtf8 ? null : nonUtf8Reason,
    encoding: file.encoding,
    saveState: 'idle',
    message: file.writableAsUtf8 ? null : `${file.encoding} file opened read-only until explicit UTF-8 conversion is supported.`,
    conflict: null,
    missing: false,
    cursorStart: 0,
    cursorEnd: 0,
    scrollTop: 0,
    untitled: false,
    dailyDate: dailyDateFromPath(file.relativePath, config),
    ink: null,
    inkSavedStrokes: [],
  };
}

function readStoredBrush(): Brush {
  try {
    return parseBrush(window.localStorage.getItem(brushStorageKey));
  } catch {
    return parseBrush(null);
  }
}

interface RenameFieldState {
  path: string;
  value: string;
  error: string | null;
}

interface PendingImport {
  path: string;
  content: string;
  name: string;
}

function lockKey(path: string): string {
  return normalizePath(path).toLocaleLowerCase();
}

export function NotesView(props: NotesViewProps) {
  const { store, focusMode, notePage } = props;

  // Mirrors: timers and finished reads act on the latest list, not on the render they started in.
  const tabsRef = useRef<NoteTab[]>([]);
  const activeRef = useRef<string | null>(null);
  const storeRef = useRef(store);
  storeRef.current = store;
  const propsRef = useRef(props);
  propsRef.current = props;
  const notePageRef = useRef(notePage);
  notePageRef.current = notePage;

  const [tabs, setTabsState] = useState<NoteTab[]>([]);
  const [activePath, setActivePathState] = useState<string | null>(null);
  const [viewNotice, setViewNotice] = useState<string | null>(null);
  const [selectedDate, setSelectedDate] = useState(() => localDateKey());
  const [toolbarOn, setToolbarOn] = useState(false);
  const [inkToolsOn, setInkToolsOn] = useState(false);
  const [brush, setBrush] = useState<Brush>(readStoredBrush);
  const [drawAnyPointer, setDrawAnyPointer] = useState(false);
  const [renameField, setRenameFieldState] = useState<RenameFieldState | null>(null);
  const renameFieldRef = useRef<RenameFieldState | null>(null);
  const [importUndo, setImportUndoState] = useState<{ path: string; content: string } | null>(null);
  const importUndoRef = useRef<{ path: string; content: string } | null>(null);
  const [pendingImport, setPendingImport] = useState<PendingImport | null>(null);
  const [draftToClose, setDraftToClose] = useState<string | null>(null);

  const saveTimers = useRef(new Map<string, ReturnType<typeof setTimeout>>()).current;
  const inkTimers = useRef(new Map<string, ReturnType<typeof setTimeout>>()).current;
  const textHistory = useRef(new HistoryMap<TextChange>()).current;
  const inkHistory = useRef(new HistoryMap<InkStroke[]>()).current;
  // One write of a path at a time: a save that starts while another is out would send the
  // revision from before that one and be refused as an outside change.
  const pathLocks = useRef(new Map<string, Promise<unknown>>()).current;
  const removing = useRef(new Set<string>()).current;
  const textareaRef = useRef<HTMLTextAreaElement>(null);
  const scrollerRef = useRef<HTMLDivElement>(null);
  const fileInputRef = useRef<HTMLInputElement>(null);
  const disposed = useRef(false);

  const setRenameField = useCallback((field: RenameFieldState | null) => {
    renameFieldRef.current = field;
    setRenameFieldState(field);
  }, []);
  const setImportUndo = useCallback((value: { path: string; content: string } | null) => {
    importUndoRef.current = value;
    setImportUndoState(value);
  }, []);

  const updateTabs = useCallback((change: (tabs: NoteTab[]) => NoteTab[]) => {
    tabsRef.current = change(tabsRef.current);
    setTabsState(tabsRef.current);
  }, []);

  const patchTab = useCallback(
    (path: string, fields: Partial<NoteTab> | ((tab: NoteTab) => Partial<NoteTab>)) => {
      updateTabs((list) =>
        list.map((tab) => (samePath(tab.path, path) ? { ...tab, ...(typeof fields === 'function' ? fields(tab) : fields) } : tab)),
      );
    },
    [updateTabs],
  );

  const serial = useCallback(
    <T,>(path: string, work: () => Promise<T>): Promise<T> => {
      const key = lockKey(path);
      const previous = pathLocks.get(key) ?? Promise.resolve();
      const run = previous.then(work, work);
      const tail = run.then(
        () => undefined,
        () => undefined,
      );
      pathLocks.set(key, tail);
      void tail.then(() => {
        if (pathLocks.get(key) === tail) pathLocks.delete(key);
      });
      return run;
    },
    [pathLocks],
  );

  const clearTimer = useCallback((timers: Map<string, ReturnType<typeof setTimeout>>, path: string) => {
    for (const key of [...timers.keys()]) {
      if (samePath(key, path)) {
        clearTimeout(timers.get(key));
        timers.delete(key);
      }
    }
  }, []);

  const setActiveTab = useCallback((path: string | null) => {
    activeRef.current = path;
    setActivePathState(path);
    const tab = path === null ? undefined : findTab(tabsRef.current, path);
    if (tab?.dailyDate) setSelectedDate(tab.dailyDate);
    propsRef.current.onActivePathChange(path);
  }, []);

  // ---- saving -------------------------------------------------------------------------------

  const saveTabNow = useCallback(
    async (path: string, force = false): Promise<OperationResult> => {
      const tab = findTab(tabsRef.current, path);
      // A save still waiting in line when the view went away belongs to a Workspace that may no
      // longer be the active one.
      if (!tab || disposed.current) return ok;
      clearTimer(saveTimers, tab.path);
      if (tab.untitled) {
        const hasStrokes = (tab.ink?.strokes.length ?? 0) > 0;
        if (tab.content === '' && !hasStrokes) return ok;
        setRenameField({ path: tab.path, value: '', error: emptyNameText });
        return fail(draftUnsavedText);
      }
      if (tab.conflict && !force) return fail(`Resolve the external conflict in ${tab.path} before continuing.`);
      if (!tab.writable) {
        return isDirty(tab) ? fail(`${tab.path} is read-only. ${tab.readOnlyReason ?? nonUtf8Reason}`.trim()) : ok;
      }
      if (!isDirty(tab) && !force) return ok;
      patchTab(tab.path, { saveState: 'saving' });
      const text = tab.content;
      const current = storeRef.current;
      const result = tab.dailyDate
        ? await current.saveNote(tab.dailyDate, text, force)
        : await current.saveFile(tab.path, text, force);
      if (result.ok) {
        patchTab(tab.path, (latest) => ({
          savedContent: text,
          saveState: latest.content === text ? 'saved' : 'saving',
          message: null,
          conflict: null,
          missing: false,
        }));
        return result;
      }
      const message = stripErrorCode(result.error);
      if (result.error.startsWith('EXTERNAL_CHANGE|')) {
        try {
          const disk = tab.dailyDate ? await current.reloadDaily(tab.dailyDate) : await current.readFile(tab.path);
          patchTab(tab.path, { saveState: 'failed', message, conflict: { kind: 'changed', external: disk.content } });
          return result;
        } catch {
          // Without the disk text no conflict can be offered; the failure still shows.
        }
      }
      patchTab(tab.path, { saveState: 'failed', message });
      return result;
    },
    [clearTimer, patchTab, saveTimers, setRenameField],
  );

  const saveTab = useCallback(
    (path: string, force = false) => serial(path, () => saveTabNow(path, force)),
    [saveTabNow, serial],
  );

  const saveTabInkNow = useCallback(
    async (path: string): Promise<OperationResult> => {
      clearTimer(inkTimers, path);
      const tab = findTab(tabsRef.current, path);
      if (!tab || disposed.current || !tab.ink || tab.untitled || tab.ink.strokes === tab.inkSavedStrokes) return ok;
      // The ink file outlives its note: written for a removed note, a later note of that name
      // would inherit the drawing.
      if (tab.missing || removing.has(lockKey(tab.path))) return ok;
      const strokes = tab.ink.strokes;
      const text = strokes.length > 0 ? JSON.stringify({ ...tab.ink, strokes }) : null;
      try {
        await storeRef.current.saveInk(tab.path, text);
        patchTab(tab.path, { inkSavedStrokes: strokes });
        return ok;
      } catch (error) {
        const message = `The drawing could not be saved: ${errorText(error)}`;
        patchTab(tab.path, { message });
        return fail(message);
      }
    },
    [clearTimer, inkTimers, patchTab, removing],
  );

  const saveTabInk = useCallback((path: string) => serial(path, () => saveTabInkNow(path)), [saveTabInkNow, serial]);

  const scheduleSave = useCallback(
    (path: string) => {
      clearTimer(saveTimers, path);
      saveTimers.set(
        path,
        setTimeout(() => {
          saveTimers.delete(path);
          void saveTab(path);
        }, saveDelayMs),
      );
    },
    [clearTimer, saveTab, saveTimers],
  );

  const scheduleInkSave = useCallback(
    (path: string, strokes: InkStroke[]) => {
      const tab = findTab(tabsRef.current, path);
      if (!tab?.ink) return;
      patchTab(tab.path, { ink: { ...tab.ink, strokes } });
      if (tab.untitled) return;
      clearTimer(inkTimers, tab.path);
      inkTimers.set(
        tab.path,
        setTimeout(() => {
          inkTimers.delete(tab.path);
          void saveTabInk(tab.path);
        }, saveDelayMs),
      );
    },
    [clearTimer, inkTimers, patchTab, saveTabInk],
  );

  // ---- editing ------------------------------------------------------------------------------

  /** Sets the text of the tab at `path`; `record` makes it an undo step. */
  const setTextOf = useCallback(
    (path: string, text: string, record: boolean) => {
      const tab = findTab(tabsRef.current, path);
      if (!tab || !tab.writable) return;
      if (record) {
        if (text === tab.content) return;
        textHistory.record(tab.path, diffTexts(tab.content, text));
      }
      patchTab(tab.path, { content: text, message: null, saveState: tab.untitled ? 'idle' : 'saving' });
      if (!tab.untitled) scheduleSave(tab.path);
    },
    [patchTab, scheduleSave, textHistory],
  );

  const handleTextChange = useCallback(
    (text: string) => {
      if (activeRef.current !== null) setTextOf(activeRef.current, text, true);
    },
    [setTextOf],
  );

  const stepText = useCallback(
    (direction: 'undo' | 'redo') => {
      const path = activeRef.current;
      const tab = path === null ? undefined : findTab(tabsRef.current, path);
      if (!tab || !tab.writable) return;
      let text = tab.content;
      const moved = textHistory.step(tab.path, direction, (change) => {
        text = revertChange(text, change);
        return invertChange(change);
      });
      if (moved) setTextOf(tab.path, text, false);
    },
    [setTextOf, textHistory],
  );
  const undoText = useCallback(() => stepText('undo'), [stepText]);
  const redoText = useCallback(() => stepText('redo'), [stepText]);

  const handleInkChange = useCallback(
    (strokes: InkStroke[]) => {
      const path = activeRef.current;
      const tab = path === null ? undefined : findTab(tabsRef.current, path);
      if (!tab?.ink) return;
      inkHistory.record(tab.path, tab.ink.strokes);
      scheduleInkSave(tab.path, strokes);
    },
    [inkHistory, scheduleInkSave],
  );

  const stepInk = useCallback(
    (direction: 'undo' | 'redo') => {
      const path = activeRef.current;
      const tab = path === null ? undefined : findTab(tabsRef.current, path);
      if (!tab?.ink) return;
      const current = tab.ink.strokes;
      let target: InkStroke[] | null = null;
      inkHistory.step(tab.path, direction, (strokes) => {
        target = strokes;
        return current;
      });
      if (target) scheduleInkSave(tab.path, target);
    },
    [inkHistory, scheduleInkSave],
  );

  const changeBrush = useCallback((next: Brush) => {
    setBrush(next);
    try {
      window.localStorage.setItem(brushStorageKey, JSON.stringify(next));
    } catch {
      // A refused write leaves the brush for this session only.
    }
  }, []);

  const rememberEditorState = useCallback(() => {
    const path = activeRef.current;
    const textarea = textareaRef.current;
    if (path === null || !textarea) return;
    // Written to the mirror only: the next render of the list carries it, and no keystroke pays for it.
    tabsRef.current = tabsRef.current.map((tab) =>
      samePath(tab.path, path)
        ? { ...tab, cursorStart: textarea.selectionStart, cursorEnd: textarea.selectionEnd, scrollTop: scrollerRef.current?.scrollTop ?? 0 }
        : tab,
    );
  }, []);

  // ---- opening ------------------------------------------------------------------------------

  const loadTabInk = useCallback(
    async (path: string) => {
      try {
        const text = await storeRef.current.readInk(path);
        if (text === null) {
          patchTab(path, { ink: newInkDocument(noteLineHeight(notePageRef.current.fontSize)), inkSavedStrokes: [] });
          return;
        }
        const document = parseInkDocument(text);
        if (document === null) {
          patchTab(path, {
            ink: null,
            message: "This note's drawing file could not be read. It was left untouched and drawing is off for this note.",
          });
        } else {
          patchTab(path, { ink: document, inkSavedStrokes: document.strokes });
        }
      } catch (error) {
        patchTab(path, { message: `The drawing could not be loaded: ${errorText(error)}` });
      }
    },
    [patchTab],
  );

  const openDocument = useCallback(
    async (path: string) => {
      const open = findTab(tabsRef.current, path);
      if (open) {
        setActiveTab(open.path);
        return;
      }
      const current = storeRef.current;
      const config = current.dailyConfig;
      const date = dailyDateFromPath(path, config);
      try {
        const file = date ? await current.reloadDaily(date) : await current.readFile(path);
        if (date) setSelectedDate(date);
        const result = openTab(tabsRef.current, tabFromFile(file, config));
        updateTabs(() => result.tabs);
        setActiveTab(result.activePath);
        setViewNotice(null);
        if (result.created) await loadTabInk(file.relativePath);
      } catch (error) {
        setViewNotice(messageOr(error, 'The file could not be opened.'));
      }
    },
    [loadTabInk, setActiveTab, updateTabs],
  );

  const newDraft = useCallback(() => {
    const path = `untitled:${Date.now()}-${Math.random().toString(36).slice(2)}`;
    const draft: NoteTab = {
      path,
      content: '',
      savedContent: '',
      writable: true,
      readOnlyReason: null,
      encoding: 'utf-8',
      saveState: 'idle',
      message: null,
      conflict: null,
      missing: false,
      cursorStart: 0,
      cursorEnd: 0,
      scrollTop: 0,
      untitled: true,
      dailyDate: null,
      ink: newInkDocument(noteLineHeight(notePageRef.current.fontSize)),
      inkSavedStrokes: [],
    };
    const result = openTab(tabsRef.current, draft);
    updateTabs(() => result.tabs);
    setActiveTab(result.activePath);
  }, [setActiveTab, updateTabs]);

  // ---- closing ------------------------------------------------------------------------------

  const dropTab = useCallback(
    (path: string) => {
      const tab = findTab(tabsRef.current, path);
      if (!tab) return;
      const wasActive = activeRef.current !== null && samePath(activeRef.current, tab.path);
      const next = wasActive ? nextActivePath(tabsRef.current, tab.path) : activeRef.current;
      updateTabs((list) => removeTab(list, tab.path));
      clearTimer(saveTimers, tab.path);
      clearTimer(inkTimers, tab.path);
      textHistory.forget(tab.path);
      inkHistory.forget(tab.path);
      if (renameFieldRef.current && samePath(renameFieldRef.current.path, tab.path)) setRenameField(null);
      setActiveTab(next);
    },
    [clearTimer, inkHistory, inkTimers, saveTimers, setActiveTab, setRenameField, textHistory, updateTabs],
  );

  const closeTab = useCallback(
    async (path: string) => {
      const tab = findTab(tabsRef.current, path);
      if (!tab) return;
      if (tab.untitled) {
        if (tab.content !== '' || (tab.ink?.strokes.length ?? 0) > 0) setDraftToClose(tab.path);
        else dropTab(tab.path);
        return;
      }
      if (!(tab.missing && !isDirty(tab))) {
        const result = await serial(tab.path, async () => {
          const ink = await saveTabInkNow(tab.path);
          return ink.ok ? saveTabNow(tab.path) : ink;
        });
        if (!result.ok) {
          setActiveTab(tab.path);
          setViewNotice(result.error);
          return;
        }
      }
      dropTab(tab.path);
    },
    [dropTab, saveTabInkNow, saveTabNow, serial, setActiveTab],
  );

  // ---- naming, renaming, removal ------------------------------------------------------------

  const startRename = useCallback(
    (tab: NoteTab | undefined) => {
      if (!tab) return;
      if (tab.dailyDate !== null) {
        setViewNotice(dailyRenameText);
        return;
      }
      setRenameField({ path: tab.path, value: tab.untitled ? '' : splitFileName(tab.path).editableName, error: null });
    },
    [setRenameField],
  );

  const refuseRename = useCallback(
    (tabPath: string, message: string) => {
      const field = renameFieldRef.current;
      if (field && samePath(field.path, tabPath)) setRenameField({ ...field, error: message });
      setViewNotice(message);
      return false;
    },
    [setRenameField],
  );

  const renameTab = useCallback(
    async (tabPath: string, name: string): Promise<boolean> => {
      const tab = findTab(tabsRef.current, tabPath);
      if (!tab) return false;
      if (tab.dailyDate !== null) return refuseRename(tab.path, dailyRenameText);
      let target;
      try {
        target = validateNoteRename(
          tab.untitled ? 'Notes/Untitled.md' : tab.path,
          name,
          storeRef.current.files.map((file) => file.relativePath),
          !tab.untitled,
        );
      } catch (error) {
        return refuseRename(tab.path, messageOr(error, 'The note could not be renamed.'));
      }
      if (!tab.untitled && samePath(target.to, tab.path)) {
        setRenameField(null);
        return true;
      }
      const oldPath = tab.path;
      // Everything of this path waits for the rename, so no save of the old name starts meanwhile.
      const outcome = await serial(oldPath, async (): Promise<{ path: string; written: string } | { error: string }> => {
        try {
          if (tab.untitled) {
            const written = findTab(tabsRef.current, oldPath)?.content ?? tab.content;
            const created = await storeRef.current.createFile('Notes', target.filename, written);
            return { path: created, written };
          }
          const saved = await saveTabNow(oldPath);
          if (!saved.ok) return { error: saved.error };
          const inked = await saveTabInkNow(oldPath);
          if (!inked.ok) return { error: inked.error };
          const written = findTab(tabsRef.current, oldPath)?.savedContent ?? tab.savedContent;
          const renamed = await storeRef.current.renameFile(oldPath, target.to);
          return { path: renamed, written };
        } catch (error) {
          return { error: error instanceof Error ? error.message : typeof error === 'string' ? error : 'The note could not be renamed.' };
        }
      });
      if ('error' in outcome) {
        refuseRename(oldPath, outcome.error);
        return false;
      }
      const newPath = outcome.path;
      const hadSaveTimer = [...saveTimers.keys()].some((key) => samePath(key, oldPath));
      const hadInkTimer = [...inkTimers.keys()].some((key) => samePath(key, oldPath));
      clearTimer(saveTimers, oldPath);
      clearTimer(inkTimers, oldPath);
      updateTabs((list) => renameTabPath(list, oldPath, newPath));
      // Only what was written is clean: text typed while the file was made or renamed stays dirty.
      patchTab(newPath, (latest) => ({
        untitled: false,
        savedContent: outcome.written,
        saveState: latest.content === outcome.written ? 'saved' : 'saving',
        message: null,
      }));
      textHistory.move(oldPath, newPath);
      inkHistory.move(oldPath, newPath);
      const renamed = findTab(tabsRef.current, newPath);
      if (renamed && (hadSaveTimer || isDirty(renamed))) scheduleSave(newPath);
      if (renamed?.ink && (tab.untitled ? renamed.ink.strokes.length > 0 : hadInkTimer)) {
        if (tab.untitled) void saveTabInk(newPath);
        else scheduleInkSave(newPath, renamed.ink.strokes);
      }
      if (importUndoRef.current && samePath(importUndoRef.current.path, oldPath)) {
        setImportUndo({ ...importUndoRef.current, path: newPath });
      }
      setActiveTab(newPath);
      setRenameField(null);
      setDraftToClose(null);
      setViewNotice('Note renamed.');
      return true;
    },
    [
      clearTimer,
      inkHistory,
      inkTimers,
      patchTab,
      refuseRename,
      saveTabInk,
      saveTabInkNow,
      saveTabNow,
      saveTimers,
      scheduleInkSave,
      scheduleSave,
      serial,
      setActiveTab,
      setImportUndo,
      setRenameField,
      textHistory,
      updateTabs,
    ],
  );

  const submitRename = useCallback(() => {
    const field = renameFieldRef.current;
    if (!field) return;
    const tab = findTab(tabsRef.current, field.path);
    if (!tab) {
      setRenameField(null);
      return;
    }
    void renameTab(tab.path, field.value);
  }, [renameTab, setRenameField]);

  const removeNote = useCallback(async () => {
    const path = activeRef.current;
    const tab = path === null ? undefined : findTab(tabsRef.current, path);
    if (!tab) return;
    if (!(await confirmAction(`Move ${tab.path} to Workspace recovery?`))) return;
    const key = lockKey(tab.path);
    const outcome = await serial(tab.path, async (): Promise<{ recovery: string } | { error: string }> => {
      const saved = await saveTabNow(tab.path);
      if (!saved.ok) return { error: saved.error };
      // The drawing goes to recovery with the note, so its last strokes are written first.
      const inked = await saveTabInkNow(tab.path);
      if (!inked.ok) return { error: inked.error };
      removing.add(key);
      try {
        return { recovery: await storeRef.current.deleteFile(tab.path) };
      } catch (error) {
        removing.delete(key);
        return { error: messageOr(error, 'The note could not be removed.') };
      }
    });
    if ('error' in outcome) {
      setViewNotice(outcome.error);
      return;
    }
    dropTab(tab.path);
    removing.delete(key);
    setViewNotice(`Note moved to recovery: ${outcome.recovery}`);
  }, [dropTab, removing, saveTabInkNow, saveTabNow, serial]);

  // ---- import and template ------------------------------------------------------------------

  const replaceNoteText = useCallback(
    (path: string, text: string, name: string) => {
      const tab = findTab(tabsRef.current, path);
      if (!tab) return;
      setImportUndo({ path: tab.path, content: tab.content });
      setTextOf(tab.path, text, true);
      setViewNotice(`${name} replaced the current note.`);
      setPendingImport(null);
    },
    [setImportUndo, setTextOf],
  );

  const importIntoNote = useCallback(
    async (file: File | undefined) => {
      const path = activeRef.current;
      const tab = path === null ? undefined : findTab(tabsRef.current, path);
      try {
        if (!file || !tab || !tab.writable) return;
        const text = await readImportFile(file);
        // The import goes to the note that asked, whichever tab is active when the read ends.
        const latest = findTab(tabsRef.current, tab.path);
        if (!latest) return;
        if (latest.content !== '') setPendingImport({ path: latest.path, content: text, name: file.name });
        else replaceNoteText(latest.path, text, file.name);
      } catch (error) {
        setViewNotice(messageOr(error, 'The file could not be imported.'));
      } finally {
        if (fileInputRef.current) fileInputRef.current.value = '';
      }
    },
    [replaceNoteText],
  );

  const undoImport = useCallback(() => {
    const kept = importUndoRef.current;
    if (!kept || activeRef.current === null || !samePath(kept.path, activeRef.current)) return;
    setTextOf(kept.path, kept.content, true);
    setImportUndo(null);
    setViewNotice('Previous note content restored.');
  }, [setImportUndo, setTextOf]);

  const applyDailyTemplate = useCallback(async () => {
    const path = activeRef.current;
    if (path === null) return;
    try {
      const template = await storeRef.current.getDailyTemplate();
      const tab = findTab(tabsRef.current, path);
      if (tab && tab.content.trim() === '') setTextOf(tab.path, template, true);
    } catch (error) {
      setViewNotice(messageOr(error, 'The Daily template could not be loaded.'));
    }
  }, [setTextOf]);

  // ---- conflicts ----------------------------------------------------------------------------

  const reloadExternal = useCallback(
    (path: string) => {
      const tab = findTab(tabsRef.current, path);
      if (!tab?.conflict) return;
      if (tab.conflict.kind === 'removed') {
        void closeTab(tab.path);
        return;
      }
      const external = tab.conflict.external;
      clearTimer(saveTimers, tab.path);
      patchTab(tab.path, { content: external, savedContent: external, conflict: null, missing: false, saveState: 'idle', message: null });
    },
    [clearTimer, closeTab, patchTab, saveTimers],
  );

  const saveCurrentAsCopy = useCallback(
    async (path: string) => {
      const tab = findTab(tabsRef.current, path);
      if (!tab) return;
      let copy: string;
      if (tab.dailyDate) {
        const result = await storeRef.current.saveNoteCopy(tab.dailyDate, tab.content);
        if (!result.ok) {
          setViewNotice(result.error);
          return;
        }
        copy = result.path;
      } else {
        try {
          copy = await storeRef.current.saveFileCopy(tab.path, tab.content);
        } catch (error) {
          setViewNotice(messageOr(error, 'Copy could not be saved.'));
          return;
        }
      }
      dropTab(tab.path);
      await openDocument(copy);
      setViewNotice(`Current version saved as ${copy}.`);
    },
    [dropTab, openDocument],
  );

  const keepCurrentVersion = useCallback(
    async (path: string) => {
      const result = await saveTab(path, true);
      if (!result.ok) setViewNotice(result.error);
    },
    [saveTab],
  );

  // ---- flusher, remapper, outside changes ---------------------------------------------------

  const flushTabs = useCallback(async (): Promise<OperationResult> => {
    // Every tab gets its chance; the first failure is reported only after all have been tried.
    let first: OperationResult = ok;
    for (const tab of [...tabsRef.current]) {
      const ink = await saveTabInk(tab.path);
      const text = await saveTab(tab.path);
      if (first.ok) first = !ink.ok ? ink : text;
    }
    return first;
  }, [saveTab, saveTabInk]);

  const remapPaths = useCallback(
    (from: string, to: string) => {
      updateTabs((list) => remapTabPaths(list, from, to));
      remapPathKeys(textHistory.undo, from, to);
      remapPathKeys(textHistory.redo, from, to);
      remapPathKeys(inkHistory.undo, from, to);
      remapPathKeys(inkHistory.redo, from, to);
      for (const timers of [saveTimers, inkTimers]) {
        for (const [key, timer] of [...timers.entries()]) {
          const next = remapPathPrefix(key, from, to);
          if (next === null || next === key) continue;
          clearTimeout(timer);
          timers.delete(key);
          if (timers === saveTimers) scheduleSave(next);
          else {
            const tab = findTab(tabsRef.current, next);
            if (tab?.ink) scheduleInkSave(next, tab.ink.strokes);
          }
        }
      }
      const kept = importUndoRef.current;
      const keptPath = kept ? remapPathPrefix(kept.path, from, to) : null;
      if (kept && keptPath !== null) setImportUndo({ ...kept, path: keptPath });
      const active = activeRef.current;
      const mapped = active === null ? null : remapPathPrefix(active, from, to);
      if (mapped !== null) setActiveTab(mapped);
      setRenameField(null);
    },
    [inkHistory, inkTimers, saveTimers, scheduleInkSave, scheduleSave, setActiveTab, setImportUndo, setRenameField, textHistory, updateTabs],
  );

  const handleExternalChange = useCallback(
    async (change: FileChangeEvent) => {
      const current = storeRef.current;
      const tab = findTab(tabsRef.current, change.relativePath);
      if (!tab) {
        // Every kept change of a note that is not open goes at once: one at a time, a burst of
        // outside changes re-rendered the view once per change, past React's nested-update limit.
        current.dropExternalChanges((kept) => !findTab(tabsRef.current, kept.relativePath));
        return;
      }
      clearTimer(saveTimers, tab.path);
      if (change.kind === 'removed') {
        updateTabs((list) => list.map((item) => (item === findTab(list, tab.path) ? applyExternalChange(item, 'removed') : item)));
        current.clearExternalChange(change);
        return;
      }
      try {
        const file = tab.dailyDate ? await current.reloadDaily(tab.dailyDate) : await current.readFile(tab.path);
        const writable = file.writableAsUtf8 && !isExcalidrawNote(file.relativePath, file.content);
        // Applied to the tab as it is now: typing during the read makes it a conflict, never a silent loss.
        patchTab(tab.path, (latest) => ({
          ...applyExternalChange(latest, change.kind, file.content),
          writable,
          encoding: file.encoding,
        }));
      } catch (error) {
        patchTab(tab.path, { message: messageOr(error, 'The external change could not be loaded.'), saveState: 'failed' });
      } finally {
        storeRef.current.clearExternalChange(change);
      }
    },
    [clearTimer, patchTab, saveTimers, updateTabs],
  );

  useEffect(() => {
    const change = store.externalChange;
    if (change) void handleExternalChange(change);
  }, [store.externalChange, handleExternalChange]);

  useEffect(() => {
    const current = storeRef.current;
    disposed.current = false;
    current.registerFlush('workspace-tabs', flushTabs);
    current.registerPathRemap('workspace-tabs', remapPaths);
    return () => {
      disposed.current = true;
      current.registerFlush('workspace-tabs', null);
      current.registerPathRemap('workspace-tabs', null);
      for (const timers of [saveTimers, inkTimers]) {
        for (const timer of timers.values()) clearTimeout(timer);
        timers.clear();
      }
    };
  }, [flushTabs, inkTimers, remapPaths, saveTimers]);

  // Today's Daily note opens with the view.
  useEffect(() => {
    void openDocument(dailyNotePath(localDateKey(), storeRef.current.dailyConfig));
  }, [openDocument]);

  // ---- requests from the root ---------------------------------------------------------------

  const { openRequest, newDraftRequest, closeTabRequest, cycleTabRequest } = props;
  const handledOpen = useRef<OpenRequest | null>(null);
  useEffect(() => {
    if (!openRequest || handledOpen.current === openRequest) return;
    handledOpen.current = openRequest;
    void openDocument(openRequest.path).finally(() => propsRef.current.onOpenRequestHandled(openRequest.id));
  }, [openRequest, openDocument]);

  const handledDraft = useRef<number | undefined>(undefined);
  useEffect(() => {
    if (!newDraftRequest || handledDraft.current === newDraftRequest) return;
    handledDraft.current = newDraftRequest;
    newDraft();
    propsRef.current.onNewDraftHandled(newDraftRequest);
  }, [newDraftRequest, newDraft]);
  useEffect(() => {
    if (!newDraftRequest) handledDraft.current = undefined;
  }, [newDraftRequest]);

  const handledClose = useRef<number | undefined>(undefined);
  useEffect(() => {
    if (!closeTabRequest || handledClose.current === closeTabRequest) return;
    handledClose.current = closeTabRequest;
    const path = activeRef.current;
    void (path === null ? Promise.resolve() : closeTab(path)).finally(() => propsRef.current.onCloseTabHandled(closeTabRequest));
  }, [closeTabRequest, closeTab]);
  useEffect(() => {
    if (!closeTabRequest) handledClose.current = undefined;
  }, [closeTabRequest]);

  const handledCycle = useRef<CycleTabRequest | null>(null);
  useEffect(() => {
    if (!cycleTabRequest || handledCycle.current === cycleTabRequest) return;
    handledCycle.current = cycleTabRequest;
    const next = cycleActivePath(tabsRef.current, activeRef.current, cycleTabRequest.direction);
    if (next !== activeRef.current) setActiveTab(next);
    propsRef.current.onCycleTabHandled(cycleTabRequest.id);
  }, [cycleTabRequest, setActiveTab]);

  // F2 renames the active note from anywhere in the window.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'F2' || renameFieldRef.current) return;
      const path = activeRef.current;
      const tab = path === null ? undefined : findTab(tabsRef.current, path);
      if (!tab) return;
      event.preventDefault();
      startRename(tab);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [startRename]);

  // The selection and scroll of a tab come back when it is active again.
  useEffect(() => {
    if (activePath === null) return;
    const frame = requestAnimationFrame(() => {
      const tab = findTab(tabsRef.current, activePath);
      if (!tab) return;
      textareaRef.current?.setSelectionRange(tab.cursorStart, tab.cursorEnd);
      if (scrollerRef.current) scrollerRef.current.scrollTop = tab.scrollTop;
    });
    return () => cancelAnimationFrame(frame);
  }, [activePath]);

  // ---- screen -------------------------------------------------------------------------------

  const active = activePath === null ? undefined : findTab(tabs, activePath);
  const dailyDates = useMemo(
    () =>
      store.native
        ? dailyDatesInFiles(
            store.files.map((file) => file.relativePath),
            store.dailyConfig,
          )
        : new Set(Object.keys(store.data.dailyNotes)),
    [store.native, store.files, store.dailyConfig, store.data.dailyNotes],
  );
  const onSelectDate = useCallback(
    (date: string) => {
      setSelectedDate(date);
      void openDocument(dailyNotePath(date, storeRef.current.dailyConfig));
    },
    [openDocument],
  );
  const onActivate = useCallback((path: string) => setActiveTab(path), [setActiveTab]);
  const onCloseTab = useCallback((path: string) => void closeTab(path), [closeTab]);

  const readOnly = active ? !active.writable : true;
  const isDaily = active?.dailyDate != null;
  const fieldOpen = renameField !== null && active !== undefined && samePath(renameField.path, active.path);
  const notice = active?.message ?? viewNotice;
  const download = (extension: '.md' | '.txt') => {
    if (!active) return;
    const title = active.untitled ? 'Untitled' : noteTitle(active.path);
    void downloadFile(
      title + extension,
      active.content,
      extension === '.md' ? 'text/markdown;charset=utf-8' : 'text/plain;charset=utf-8',
    );
  };

  return (
    <div className="flex h-full min-w-0 flex-1">
      <section aria-label="Notes" className="flex h-full min-w-0 flex-1 flex-col bg-white dark:bg-slate-900">
        {focusMode ? null : (
          <TabStrip
            tabs={tabs}
            activePath={activePath}
            sidebarHidden={props.sidebarHidden}
            onNew={newDraft}
            onActivate={onActivate}
            onClose={onCloseTab}
          />
        )}
        {focusMode ? (
          <div className="fixed right-4 top-4 z-30 rounded-lg border bg-white/90 p-1 shadow dark:bg-slate-900/90">
            <button type="button" className="quiet-button" onClick={() => props.onFocusModeChange(false)}>
              <Focus size={14} aria-hidden="true" />
              Exit Focus
            </button>
          </div>
        ) : (
          <header className="flex shrink-0 flex-wrap items-center gap-3 border-b px-5 py-2.5">
            <div className="flex min-w-[14rem] flex-1 items-center gap-2">
              <FileText size={16} aria-hidden="true" className="shrink-0 text-slate-400" />
              {fieldOpen && renameField ? (
                <RenameField
                  fieldKey={renameField.path}
                  value={renameField.value}
                  error={renameField.error}
                  onChange={(value) => setRenameField({ ...renameField, value, error: null })}
                  onSubmit={submitRename}
                  onCancel={() => setRenameField(null)}
                />
              ) : active && !isDaily ? (
                <button
                  type="button"
                  title="Rename note"
                  className="truncate text-left text-sm font-semibold text-slate-800 hover:text-blue-600 dark:text-slate-100"
                  onClick={() => startRename(active)}
                >
                  {active.untitled ? 'Untitled draft — name when saving' : active.path}
                </button>
              ) : (
                <div className="min-w-0">
                  <h1 className="truncate text-sm font-semibold text-slate-800 dark:text-slate-100">
                    {active ? active.path : 'Choose or create a document'}
                  </h1>
                  {active?.dailyDate ? (
                    <p className="text-xs text-slate-500 dark:text-slate-400">{fullDailyDate(active.dailyDate)}</p>
                  ) : null}
                </div>
              )}
              {active ? <SaveStateLabel state={active.saveState} /> : null}
            </div>
            {active ? (
              <div className="flex flex-wrap items-center justify-end gap-1.5">
                <button type="button" className="compact-action" aria-pressed={toolbarOn} onClick={() => setToolbarOn((on) => !on)}>
                  Toolbar
                </button>
                <button
                  type="button"
                  className={cn('compact-action', inkToolsOn && 'border-blue-300 text-blue-700 dark:border-blue-700 dark:text-blue-300')}
                  aria-pressed={inkToolsOn}
                  disabled={readOnly}
                  title="Drawing tools. Apple Pencil always draws."
                  onClick={() => setInkToolsOn((on) => !on)}
                >
                  <PenLine size={12} aria-hidden="true" />
                  Ink
                </button>
                {isDaily && active.content.trim() === '' ? (
                  <button type="button" className="compact-action" onClick={() => void applyDailyTemplate()}>
                    Template
                  </button>
                ) : null}
                <button type="button" className="compact-action" onClick={() => download('.md')}>
                  <Download size={12} aria-hidden="true" />
                  MD
                </button>
                <button type="button" className="compact-action" onClick={() => download('.txt')}>
                  <Download size={12} aria-hidden="true" />
                  TXT
                </button>
                <button type="button" className="compact-action" disabled={readOnly} onClick={() => fileInputRef.current?.click()}>
                  <Upload size={12} aria-hidden="true" />
                  Import
                </button>
                {!isDaily ? (
                  <button type="button" className="compact-action" onClick={() => startRename(active)}>
                    Rename
                  </button>
                ) : null}
                {!isDaily && !active.untitled ? (
                  <button type="button" className="compact-action text-red-600 dark:text-red-400" onClick={() => void removeNote()}>
                    <Trash2 size={12} aria-hidden="true" />
                    Remove
                  </button>
                ) : null}
                <button type="button" className="compact-action" onClick={props.onToggleCalendar}>
                  <CalendarDays size={12} aria-hidden="true" />
                  {props.calendarVisible ? 'Hide Calendar' : 'Calendar'}
                </button>
              </div>
            ) : null}
            <button type="button" className="compact-action" onClick={() => props.onFocusModeChange(true)}>
              <Focus size={12} aria-hidden="true" />
              Focus
            </button>
          </header>
        )}
        <input
          ref={fileInputRef}
          type="file"
          hidden
          data-testid="note-import-input"
          accept=".md,.markdown,.txt,text/plain,text/markdown"
          onChange={(event) => void importIntoNote(event.target.files?.[0])}
        />
        {notice ? (
          <div role="status" className="flex shrink-0 items-center gap-3 border-b bg-amber-50 px-5 py-2 text-xs text-amber-800 dark:bg-amber-950/40 dark:text-amber-200">
            <span className="min-w-0 flex-1">{notice}</span>
            {importUndo && active && samePath(importUndo.path, active.path) ? (
              <button type="button" className="font-semibold underline" onClick={undoImport}>
                Undo
              </button>
            ) : null}
          </div>
        ) : null}
        {active ? (
          <div
            className="flex min-h-0 flex-1 flex-col"
            onKeyDown={(event) => {
              // The text area is driven by the view, so the engine's own undo list knows nothing
              // of its text; the keys go to the tab's history instead.
              if (!(event.target instanceof HTMLTextAreaElement) || !(event.ctrlKey || event.metaKey) || event.altKey) return;
              const key = event.key.toLowerCase();
              if (key === 'z' && !event.shiftKey) undoText();
              else if ((key === 'z' && event.shiftKey) || key === 'y') redoText();
              else return;
              event.preventDefault();
            }}
          >
            {toolbarOn && active.writable && !focusMode ? (
              <FormattingToolbar textarea={textareaRef} value={active.content} onChange={handleTextChange} onUndo={undoText} onRedo={redoText} />
            ) : null}
            {inkToolsOn && active.writable && !focusMode ? (
              <InkToolbar
                brush={brush}
                onBrushChange={changeBrush}
                drawAnyPointer={drawAnyPointer}
                onDrawAnyPointerChange={setDrawAnyPointer}
                onUndo={() => stepInk('undo')}
                onRedo={() => stepInk('redo')}
              />
            ) : null}
            {!active.writable ? (
              <div className="shrink-0 border-b bg-amber-100 px-5 py-1.5 text-xs text-amber-900 dark:bg-amber-900/40 dark:text-amber-100">
                {active.readOnlyReason ?? nonUtf8Reason}
              </div>
            ) : null}
            <NoteEditor
              key={active.path}
              value={active.content}
              onChange={handleTextChange}
              readOnly={!active.writable || active.missing || store.switching}
              textareaRef={textareaRef}
              scrollerRef={scrollerRef}
              onRememberState={rememberEditorState}
              preferences={notePage}
              ink={active.ink}
              inkEnabled={active.writable && !active.missing}
              brush={brush}
              drawAnyPointer={drawAnyPointer && inkToolsOn && !focusMode}
              onInkChange={handleInkChange}
            />
            {focusMode ? null : (
              <TasksPanel
                text={active.content}
                files={store.files}
                onToggle={(line) => handleTextChange(toggleChecklistLine(active.content, line))}
                onOpen={(path) => void openDocument(path)}
                onCreate={(target) => {
                  storeRef.current.createFile('Notes', `${target}.md`, '').then(
                    (created) => openDocument(created),
                    () => undefined,
                  );
                }}
              />
            )}
          </div>
        ) : (
          <div className="flex flex-1 flex-col items-center justify-center gap-3 text-sm text-slate-400">
            <Archive size={28} aria-hidden="true" />
            Select a document, search the Workspace, or create a new Markdown file.
          </div>
        )}
      </section>
      {props.calendarVisible && !focusMode ? (
        <aside aria-label="Calendar pane" className="hidden w-[280px] shrink-0 overflow-y-auto border-l bg-slate-50 p-3 dark:bg-slate-950 lg:block">
          <Calendar selectedDate={selectedDate} dailyDates={dailyDates} onSelectDate={onSelectDate} native={store.native} />
        </aside>
      ) : null}
      {active?.conflict ? (
        <Dialog label={active.conflict.kind === 'removed' ? 'This file was removed outside Harrowmere.' : 'This file changed outside Harrowmere.'}>
          <p className="mt-2 text-sm text-slate-600 dark:text-slate-300">
            Only this tab is paused. Other open notes and their autosaves remain independent.
          </p>
          <div className="mt-5 flex flex-wrap justify-end gap-2">
            <button type="button" className="quiet-button" onClick={() => reloadExternal(active.path)}>
              {active.conflict.kind === 'removed' ? 'Close note' : 'Reload external version'}
            </button>
            <button type="button" className="quiet-button" onClick={() => void saveCurrentAsCopy(active.path)}>
              Save current version as a copy
            </button>
            <button type="button" className="primary-button" onClick={() => void keepCurrentVersion(active.path)}>
              {active.conflict.kind === 'removed' ? 'Recreate file' : 'Keep current version'}
            </button>
          </div>
        </Dialog>
      ) : null}
      {pendingImport ? (
        <Dialog label="Replace current note?">
          <p className="mt-2 text-sm text-slate-600 dark:text-slate-300">
            This note already contains content. Importing this file will replace the entire note.
          </p>
          <div className="mt-5 flex justify-end gap-2">
            <button type="button" className="quiet-button" onClick={() => setPendingImport(null)}>
              Cancel
            </button>
            <button
              type="button"
              className="primary-button"
              onClick={() => replaceNoteText(pendingImport.path, pendingImport.content, pendingImport.name)}
            >
              Replace note
            </button>
          </div>
        </Dialog>
      ) : null}
      {draftToClose !== null && findTab(tabs, draftToClose) ? (
        <SaveDraftDialog
          onCancel={() => setDraftToClose(null)}
          onDiscard={() => {
            dropTab(draftToClose);
            setDraftToClose(null);
          }}
          onSave={(name) => void renameTab(draftToClose, name)}
        />
      ) : null}
    </div>
  );
}
