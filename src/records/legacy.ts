import type { BrowserMigrationSource, WorkspaceData } from './types';
import {
  copyStringMap,
  defaultWorkspaceData,
  isPlainObject,
  isStringMap,
  isTask,
  isWorkspaceData,
  parseStoredJson,
} from './validators';

// Keys of the earlier browser-based versions. The page only ever reads them.
export const phaseOneSnapshotKey = 'vexo-daily-workspace-v1';
export const legacyTasksKey = 'vexo-quillrack-v1';
export const legacyNotesKey = 'vexo-quillrack-notes-v1';
export const legacyThemeKey = 'vexo-quillrack-theme';

/** The part of `Storage` the reader needs; it never writes. */
export interface ReadableStorage {
  getItem(key: string): string | null;
}

export interface LocalStorageImport {
  data: WorkspaceData;
  source: BrowserMigrationSource;
  warnings: string[];
  error: string | null;
}

export interface LegacyCopy {
  data: WorkspaceData;
  foundCount: number;
  validCount: number;
}

function tryParse(text: string): { ok: true; value: unknown } | { ok: false } {
  try {
    return { ok: true, value: parseStoredJson(text) };
  } catch {
    return { ok: false };
  }
}

export function copyLegacyBrowserData(storage: ReadableStorage, now: Date, warnings: string[]): LegacyCopy {
  const data = defaultWorkspaceData(now);
  const foundKeys: string[] = [];
  let foundCount = 0;
  let validCount = 0;

  const notesText = storage.getItem(legacyNotesKey);
  if (notesText !== null) {
    foundCount += 1;
    foundKeys.push(legacyNotesKey);
    const parsed = tryParse(notesText);
    if (!parsed.ok) {
      warnings.push('Legacy daily notes were corrupt and could not be copied.');
    } else if (!isStringMap(parsed.value)) {
      warnings.push('Legacy daily notes were invalid and could not be copied.');
    } else {
      data.dailyNotes = copyStringMap(parsed.value);
      validCount += 1;
    }
  }

  const tasksText = storage.getItem(legacyTasksKey);
  if (tasksText !== null) {
    foundCount += 1;
    foundKeys.push(legacyTasksKey);
    const parsed = tryParse(tasksText);
    if (!parsed.ok) {
      warnings.push('Legacy board tasks were corrupt and could not be copied.');
    } else if (
      isPlainObject(parsed.value) &&
      Array.isArray(parsed.value.tasks) &&
      parsed.value.tasks.every(isTask)
    ) {
      data.tasks = parsed.value.tasks.map((task) => ({ ...task }));
      validCount += 1;
    } else {
      warnings.push('Legacy board tasks were invalid and could not be copied.');
    }
  }

  const themeText = storage.getItem(legacyThemeKey);
  if (themeText !== null) {
    foundCount += 1;
    foundKeys.push(legacyThemeKey);
    if (themeText === 'light' || themeText === 'dark') {
      data.settings.theme = themeText;
      validCount += 1;
    } else {
      warnings.push('Legacy theme setting was invalid; dark mode was used.');
    }
  }

  data.migration = { status: 'pending', copiedAt: now.toISOString(), sourceKeys: foundKeys };
  return { data, foundCount, validCount };
}

export function readLocalStorageWorkspace(storage: ReadableStorage, now: Date = new Date()): LocalStorageImport {
  const warnings: string[] = [];
  let invalidSnapshot = false;

  const snapshotText = storage.getItem(phaseOneSnapshotKey);
  if (snapshotText !== null) {
    const parsed = tryParse(snapshotText);
    if (!parsed.ok) {
      invalidSnapshot = true;
      warnings.push('The Phase 1 workspace snapshot is corrupt and was not used.');
    } else if (isWorkspaceData(parsed.value)) {
      return { data: parsed.value, source: 'vexo-daily-workspace-v1', warnings: [], error: null };
    } else {
      invalidSnapshot = true;
      warnings.push('The Phase 1 workspace snapshot is invalid and was not used.');
    }
  }

  const copy = copyLegacyBrowserData(storage, now, warnings);
  if (copy.validCount > 0) {
    return { data: copy.data, source: 'legacy-quillrack', warnings, error: null };
  }
  if (invalidSnapshot || copy.foundCount > 0) {
    return {
      data: copy.data,
      source: 'empty',
      warnings,
      error: 'Existing browser data was found but could not be validated. It was left untouched.',
    };
  }
  return { data: copy.data, source: 'empty', warnings, error: null };
}
