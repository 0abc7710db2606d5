import { Menu } from '../ui/Menu';
import type { Position } from '../ui/view-types';

export interface NoteMenuProps {
  path: string;
  position: Position;
  onOpen: (path: string) => void;
  onOpenInNewTab: (path: string) => void;
  onClose: () => void;
}

export const noteMenuWidth = 176;
export const noteMenuReach = 190;

/** Context menu of a note file; every document opens as a tab, so both items open or activate it. */
export function NoteMenu({ path, position, onOpen, onOpenInNewTab, onClose }: NoteMenuProps) {
  return (
    <Menu
      label={`Actions for ${path}`}
      closeLabel="Close note menu"
      position={position}
      width={noteMenuWidth}
      rightReach={noteMenuReach}
      items={[
        { label: 'Open', onSelect: () => onOpen(path) },
        { label: 'Open in New Tab', onSelect: () => onOpenInNewTab(path) },
      ]}
      onClose={onClose}
    />
  );
}
