import { Menu } from '../ui/Menu';

export interface FolderMenuProps {
  menu: { path: string; x: number; y: number };
  onClose: () => void;
  onNewFolder: (path: string) => void;
  onMove: (path: string) => void;
}

export const folderMenuWidth = 208;
export const folderMenuReach = 210;

export function FolderMenu({ menu, onClose, onNewFolder, onMove }: FolderMenuProps) {
  return (
    <Menu
      label={`Actions for folder ${menu.path}`}
      closeLabel="Close folder menu"
      position={menu}
      width={folderMenuWidth}
      rightReach={folderMenuReach}
      items={[
        { label: 'New Folder Inside…', onSelect: () => onNewFolder(menu.path) },
        { label: 'Rename or Move…', onSelect: () => onMove(menu.path) },
      ]}
      onClose={onClose}
    />
  );
}
