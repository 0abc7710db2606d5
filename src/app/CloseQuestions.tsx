import type { WorkspaceStore } from '../store';
import { UnsavedCloseDialog } from './UnsavedCloseDialog';

/** Asked when the window closes, or the program is asked to end, with text not on disk. */
export function CloseQuestions({ store }: { store: WorkspaceStore }) {
  if (store.unkeptAtEnd !== null) {
    return (
      <UnsavedCloseDialog
        titles={store.unkeptAtEnd}
        heading="Harrowmere was asked to end, but some text could not be kept"
        explanation="The text of these notes could not be saved, and no recovery copy of it could be written. The window stays open so that nothing is lost: copy the text somewhere safe, or free some space and close again."
        onKeepEditing={store.keepEditing}
        onCloseAnyway={store.closeAnyway}
      />
    );
  }
  if (store.unsavedAtClose !== null) {
    return <UnsavedCloseDialog titles={store.unsavedAtClose} onKeepEditing={store.keepEditing} onCloseAnyway={store.closeAnyway} />;
  }
  return null;
}
