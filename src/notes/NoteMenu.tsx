// Stand-in until the note menu is built.
import { Menu } from '../ui/Menu';
import type { Position } from '../ui/view-types';

export interface NoteMenuProps {
  path: string;
  position: Position;
  onOpen: (path: string) => void;
  onOpenInNewTab: (path: string) => void;
  onClose: () => void;
}

export function NoteMenu({ position }: NoteMenuProps) {
  return <Menu label="Note" position={position} />;
}
