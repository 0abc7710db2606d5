import { stampUpdatedAt } from '../../records/validators';
import { withDailyNote, type StoreCore } from '../engine-interface';
import { errorText, refusalCode } from '../../records/refusal';
import type { WorkspaceStoreOperations } from '../types';
import type { FileOperations } from './files';

type NoteOperations = Pick<
  WorkspaceStoreOperations,
  | 'saveDailyNote'
  | 'readDailyNote'
  | 'saveDailyNoteCopy'
  | 'readOrCreateDailyTemplate'
  | 'readInk'
  | 'saveInk'
  | 'clearExternalChange'
  | 'dropExternalChanges'
  | 'registerFlush'
  | 'registerPathRemap'
  | 'registerUnsavedCheck'
  | 'registerOpenPaths'
  | 'keepUnsavedText'
  | 'dropUnsavedText'
  | 'watchKeptAgain'
  | 'closeAnyway'
  | 'keepEditing'
  | 'flushAllEditors'
>;

const dailyTemplatePath = 'Templates/Daily.md';
const dailyTemplateText = ['## Focus', '', '## Notes', '', '- [ ] '].join('\n');

function unlessExists(error: unknown): void {
  if (refusalCode(error) !== 'FILE_EXISTS') throw error;
}

function hasNoteText(content: string): boolean {
  return /\S/.test(content);
}

export function noteOperations(core: StoreCore, files: Pick<FileOperations, 'createFile' | 'readFile'>): NoteOperations {
  const { backend, env } = core;
  return {
    saveDailyNote: async (date, content, expect = 'known') => {
      const expectedRevision = core.dailySaveBasis(date);
      let recoveryPath: string | null = null;
      const result = await core.write(
        async (latest) => {
          const kept = hasNoteText(content) ? content : null;
          const data = stampUpdatedAt({ ...latest, dailyNotes: withDailyNote(latest.dailyNotes, date, kept) }, env.now());
          // No revision known means the page believes the day has no note: one there is a conflict.
          const expected = expect === 'absent' ? null : expectedRevision();
          recoveryPath = await backend.saveDailyNote(date, content, expect === 'replace', data, expected);
          return data;
        },
        () => core.refreshAfterWrite(),
      );
      return result.ok && recoveryPath !== null ? { ok: true, recoveryPath } : result;
    },
    readDailyNote: (date) => backend.readDailyNote(date),
    saveDailyNoteCopy: async (date, content) => {
      try {
        const result = await backend.saveDailyCopy(date, content);
        return { ok: true, path: result.relativePath };
      } catch (error) {
        return { ok: false, error: errorText(error) };
      }
    },
    readOrCreateDailyTemplate: async () => {
      const wanted = dailyTemplatePath.toLowerCase();
      const exists = core.state.files.some((file) => file.relativePath.toLowerCase() === wanted);
      // A template made outside since the list was read is the one to use.
      if (!exists) await files.createFile('Templates', 'Daily.md', dailyTemplateText).catch(unlessExists);
      return (await files.readFile(dailyTemplatePath)).content;
    },
    readInk: (path) => backend.readInk(path),
    saveInk: (path, content, expectedRevision) => core.directWrite(path, (target) => backend.saveInk(target, content, expectedRevision)),
    clearExternalChange: (change) => core.clearExternalChange(change),
    dropExternalChanges: (unwanted) => core.dropExternalChanges(unwanted),
    registerFlush: (name, flusher) => {
      if (flusher) core.flushers.set(name, flusher);
      else core.flushers.delete(name);
    },
    registerPathRemap: (name, remapper) => {
      if (remapper) core.pathRemappers.set(name, remapper);
      else core.pathRemappers.delete(name);
    },
    registerUnsavedCheck: (name, check) => {
      if (check) core.unsavedChecks.set(name, check);
      else core.unsavedChecks.delete(name);
    },
    registerOpenPaths: (name, list) => {
      if (list) core.openPathLists.set(name, list);
      else core.openPathLists.delete(name);
    },
    keepUnsavedText: (key, name, content) => core.keepers.keep(key, name, content),
    dropUnsavedText: (key) => core.keepers.drop(key),
    watchKeptAgain: (listener) => core.keepers.watchKeptAgain(listener),
    closeAnyway: () => core.closeAnyway(),
    keepEditing: () => core.setState({ unsavedAtClose: null, unkeptAtEnd: null }),
    flushAllEditors: () => core.flushAllEditors(),
  };
}
