// Stand-in until the sidebar's folder menu is built.
import { Menu } from '../ui/Menu';
import type { Position } from '../ui/view-types';

export interface FolderMenuProps {
  path: string;
  position: Position;
  onNewFolder: (parent: string) => void;
  onMove: (path: string) => void;
  onClose: () => void;
}

export function FolderMenu({ position }: FolderMenuProps) {
  return <Menu label="Folder" position={position} />;
}
