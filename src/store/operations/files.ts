import { remapPathKeys, remapPathPrefix } from '../../paths/workspace-paths';
import { failedWith, type StoreCore } from '../engine-interface';
import type { WorkspaceStoreOperations } from '../types';

export type FileOperations = Pick<
  WorkspaceStoreOperations,
  | 'readFile'
  | 'searchNotes'
  | 'searchNoteFiles'
  | 'dailyNoteDates'
  | 'saveFile'
  | 'createFile'
  | 'renameFile'
  | 'saveFileCopy'
  | 'deleteFile'
  | 'createFolder'
  | 'moveFolder'
  | 'refreshWorkspaceFiles'
>;

export function fileOperations(core: StoreCore): FileOperations {
  const { backend } = core;
  const revisions = core.fileRevisions;
  return {
    readFile: async (path) => {
      const file = await backend.readFile(path);
      revisions.set(path, file.revision);
      return file;
    },
    searchNotes: (query) => backend.searchNotes(query),
    searchNoteFiles: backend.searchNoteFiles,
    dailyNoteDates: (files, dailyConfig, dailyNotes) => backend.dailyNoteDates(files, dailyConfig, dailyNotes),
    saveFile: async (path, content, expect = 'known') => {
      let recoveryPath: string | null = null;
      try {
        await core.directWrite(path, async (target) => {
          // No revision known means the page believes there is no note: one there is refused.
          const expected = expect === 'absent' ? null : (revisions.get(target) ?? null);
          const result = await backend.saveFile(target, content, expected, expect === 'replace');
          if (result.revision) revisions.set(target, result.revision);
          recoveryPath = result.recoveryPath;
        });
      } catch (error) {
        return failedWith(error);
      }
      await core.refreshAfterWrite();
      return recoveryPath !== null ? { ok: true, recoveryPath } : { ok: true };
    },
    createFile: async (folder, name, content = '') => {
      const trimmed = name.trim();
      const fileName = /\.(md|markdown|txt)$/i.test(trimmed) ? trimmed : `${trimmed}.md`;
      const path = await core.directWrite(`${folder}/${fileName}`, async (target) => {
        const result = await backend.saveFile(target, content, null, false);
        // The revision of what this save wrote; a later read could already see someone else's edit.
        if (result.revision) revisions.set(target, result.revision);
        return target;
      });
      await core.refreshAfterWrite();
      return path;
    },
    renameFile: async (from, to) => {
      const renamed = await backend.renameFile(from, to);
      // A rename keeps the bytes, so their revision moves with them. Reading it again could
      // pick up an outside edit made since (which would then never be seen as a conflict), and
      // a failed read would report a rename that was done as failed.
      const revision = revisions.get(from);
      revisions.delete(from);
      if (revision !== undefined) revisions.set(renamed, revision);
      await core.refreshAfterWrite();
      return renamed;
    },
    saveFileCopy: async (path, content) => {
      const copy = await backend.saveFileCopy(path, content);
      await core.refreshAfterWrite();
      return copy;
    },
    deleteFile: async (path) => {
      const recovery = await backend.deleteFile(path);
      revisions.delete(path);
      await core.refreshAfterWrite();
      return recovery;
    },
    createFolder: async (path) => {
      const created = await backend.createFolder(path);
      await core.refreshAfterWrite();
      return created;
    },
    moveFolder: (from, to) =>
      core.runAfterFlush('move', async (hold) => {
        const moved = await backend.moveFolder(from, to);
        hold.from = from;
        hold.to = moved;
        remapPathKeys(revisions, from, moved);
        for (const remap of [...core.pathRemappers.values()]) remap(from, moved);
        const config = core.state.dailyConfig;
        const dailyFolder = remapPathPrefix(config.folder, from, moved);
        if (dailyFolder !== null && config.folder !== '') {
          await backend.saveDailySettings(dailyFolder, config.layout);
          await core.reloadWorkspaceSnapshot();
        } else {
          await core.refreshAfterWrite();
        }
        return moved;
      }),
    refreshWorkspaceFiles: () => core.refreshWorkspaceFiles(),
  };
}
