import { stampUpdatedAt } from '../../records/validators';
import { withDailyNote, type StoreCore } from '../core';
import { errorText } from '../../records/refusal';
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
  | 'closeAnyway'
  | 'keepEditing'
  | 'flushAllEditors'
>;

const dailyTemplatePath = 'Templates/Daily.md';
const dailyTemplateText = ['## Focus', '', '## Notes', '', '- [ ] '].join('\n');

function hasNoteText(content: string): boolean {
  return /\S/.test(content);
}

export function noteOperations(core: StoreCore, files: Pick<FileOperations, 'createFile' | 'readFile'>): NoteOperations {
  const { backend, env } = core;
  return {
    saveDailyNote: (date, content, force = false) => {
      const expectedRevision = core.dailySaveBasis(date);
      return core.write(
        async (latest) => {
          const kept = hasNoteText(content) ? content : null;
          const data = stampUpdatedAt({ ...latest, dailyNotes: withDailyNote(latest.dailyNotes, date, kept) }, env.now());
          await backend.saveDailyNote(date, content, force, data, expectedRevision());
          return data;
        },
        () => core.refreshAfterWrite(),
      );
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
      if (!exists) await files.createFile('Templates', 'Daily.md', dailyTemplateText);
      return (await files.readFile(dailyTemplatePath)).content;
    },
    readInk: (path) => backend.readInk(path),
    saveInk: (path, content) => core.directWrite(path, (target) => backend.saveInk(target, content)),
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
    closeAnyway: () => core.closeAnyway(),
    keepEditing: () => core.setState({ unsavedAtClose: null }),
    flushAllEditors: () => core.flushAllEditors(),
  };
}
