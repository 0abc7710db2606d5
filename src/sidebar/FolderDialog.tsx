// Stand-in until the sidebar's folder dialog is built.
import { Modal } from '../ui/Modal';

export type FolderDialogRequest = { mode: 'create'; parent: string } | { mode: 'move'; path: string };

export interface FolderDialogProps {
  request: FolderDialogRequest;
  directories: string[];
  onCreate: (path: string) => Promise<void>;
  onMove: (from: string, to: string) => Promise<void>;
  onCancel: () => void;
}

export function FolderDialog({ onCancel }: FolderDialogProps) {
  return (
    <Modal label="Folder">
      <div className="flex justify-end">
        <button type="button" className="quiet-button" onClick={onCancel}>
          Cancel
        </button>
      </div>
    </Modal>
  );
}
