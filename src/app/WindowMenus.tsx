import { useState } from 'react';
import type { WorkspaceStore } from '../store';
import { NoteMenu } from '../notes/NoteMenu';
import { FolderDialog, type FolderDialogState } from '../sidebar/FolderDialog';
import { FolderMenu } from '../sidebar/FolderMenu';
import type { Position } from '../ui/view-types';

interface ContextMenu extends Position {
  path: string;
}

/** The sidebar's context menus of notes and folders, and the folder dialog they lead to. */
export function useWindowMenus() {
  const [noteMenu, setNoteMenu] = useState<ContextMenu | null>(null);
  const [folderMenu, setFolderMenu] = useState<ContextMenu | null>(null);
  const [folderDialog, setFolderDialog] = useState<FolderDialogState | null>(null);
  return {
    noteMenu,
    folderMenu,
    folderDialog,
    openNoteMenu: (path: string, position: Position) => setNoteMenu({ path, ...position }),
    openFolderMenu: (path: string, position: Position) => setFolderMenu({ path, ...position }),
    closeNoteMenu: () => setNoteMenu(null),
    closeFolderMenu: () => setFolderMenu(null),
    showFolderDialog: setFolderDialog,
  };
}

export type WindowMenus = ReturnType<typeof useWindowMenus>;

export function FolderMenus({ menus, store }: { menus: WindowMenus; store: WorkspaceStore }) {
  const { folderMenu, folderDialog, showFolderDialog } = menus;
  return (
    <>
      {folderMenu ? (
        <FolderMenu
          menu={folderMenu}
          onNewFolder={(parent) => showFolderDialog({ mode: 'create', parent })}
          onMove={(path) => showFolderDialog({ mode: 'move', path })}
          onClose={menus.closeFolderMenu}
        />
      ) : null}
      {folderDialog ? (
        <FolderDialog
          state={folderDialog}
          onCreate={async (path) => {
            await store.createFolder(path);
            showFolderDialog(null);
          }}
          onMove={async (from, to) => {
            await store.moveFolder(from, to);
            showFolderDialog(null);
          }}
          onCancel={() => showFolderDialog(null)}
        />
      ) : null}
    </>
  );
}

export function NoteMenus({ menus, onOpenFile }: { menus: WindowMenus; onOpenFile: (path: string) => void }) {
  const { noteMenu } = menus;
  if (!noteMenu) return null;
  return (
    <NoteMenu
      path={noteMenu.path}
      position={{ x: noteMenu.x, y: noteMenu.y }}
      onOpen={onOpenFile}
      onOpenInNewTab={onOpenFile}
      onClose={menus.closeNoteMenu}
    />
  );
}
