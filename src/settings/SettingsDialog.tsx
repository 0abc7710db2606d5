import { useCallback, useRef, useState } from 'react';
import { FileText, X } from 'lucide-react';
import { Modal } from '../ui/Modal';
import { AppearanceSection, NotePageSection } from './AppearanceSections';
import type { BackupContext } from './backupHandlers';
import { BackupSection } from './BackupSection';
import { DailySection } from './DailySection';
import { FramedBox, Section } from './section-layout';
import { SettingsAnswers, type MessageLine } from './SettingsAnswers';
import { StorageSection } from './StorageSection';
import type { PendingBackupMerge, SettingsDialogProps, ShowMessage } from './types';
import { useOneHandler } from './useOneHandler';
import { useWorkspaceFields } from './useWorkspaceFields';
import { WorkspaceNameSection } from './WorkspaceNameSection';

export type { SettingsDialogProps } from './types';

export function SettingsDialog({ store, notePage, skin, onClose, onSetNotePage, onSetSkin }: SettingsDialogProps) {
  const { data, native } = store;
  const [message, setMessage] = useState<MessageLine | null>(null);
  const [pending, setPending] = useState<PendingBackupMerge | null>(null);
  const show: ShowMessage = useCallback((text, error = false) => setMessage({ text, error }), []);
  const workspace = useWorkspaceFields(store, show);
  const { busy, busyRef, run } = useOneHandler();

  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const requestClose = useCallback(() => {
    if (!busyRef.current) closeRef.current();
  }, [busyRef]);

  const dataRef = useRef(data);
  dataRef.current = data;
  const backupContext: BackupContext = {
    native,
    ops: store,
    currentData: () => dataRef.current,
    show,
    clearMessage: () => setMessage(null),
    setPending,
    now: () => new Date(),
    download: store.downloadFile,
  };

  return (
    <Modal
      labelledBy="settings-title"
      shade="z-40 bg-slate-950/50 backdrop-blur-sm"
      boxClassName="flex max-h-[90vh] max-w-[42rem] animate-fade-in flex-col overflow-hidden rounded-2xl border border-slate-200 bg-white shadow-2xl dark:border-slate-800 dark:bg-slate-900"
      onEscape={requestClose}
      onBackdrop={requestClose}
    >
      <header className="flex shrink-0 items-start justify-between gap-4 px-6 pt-6">
        <div>
          <p className="text-[11px] font-semibold uppercase tracking-[0.16em] text-slate-400">Workspace</p>
          <h2 id="settings-title" className="mt-1 text-xl font-semibold text-slate-900 dark:text-slate-100">
            Settings
          </h2>
        </div>
        <button
          type="button"
          className="icon-button disabled:cursor-not-allowed disabled:opacity-40"
          aria-label="Close settings"
          disabled={busy}
          onClick={requestClose}
        >
          <X size={18} />
        </button>
      </header>

      {/* Only the sections scroll, and only when the user scrolls them: an answer appears in
          the footer's kept space, so no control moves under the pointer. */}
      <div data-settings-body className="min-h-0 flex-1 overflow-y-auto px-6 pb-6">
        <div className="mt-5 space-y-6">
          <WorkspaceNameSection
            store={store}
            name={workspace.workspaceName}
            typed={workspace.nameField}
            onType={workspace.setNameDraft}
            busy={busy}
            run={run}
            show={show}
          />
          <AppearanceSection skin={skin} busy={busy} run={run} show={show} onSetSkin={onSetSkin} />
          <NotePageSection notePage={notePage} onSetNotePage={onSetNotePage} />
          <StorageSection
            store={store}
            busy={busy}
            run={run}
            show={show}
            fields={workspace.fields}
            typedPath={workspace.typedPath}
            onTypedPathChange={workspace.typePath}
            inspection={workspace.inspection}
            backupContext={backupContext}
          />
          {native ? <DailySection store={store} busy={busy} run={run} show={show} /> : null}
          <Section title="Text files">
            <FramedBox icon={FileText} title="Markdown and plain text">
              In Daily, use Download .md or Download .txt for the selected note, or Import to open a .md, .markdown, or
              .txt file.
            </FramedBox>
          </Section>
          <BackupSection busy={busy} run={run} context={backupContext} />
        </div>
      </div>

      <SettingsAnswers
        message={message}
        pending={pending}
        busy={busy}
        run={run}
        context={backupContext}
        onCancelMerge={() => setPending(null)}
        closeWaits={store.closeWaitsForTransfer}
      />
    </Modal>
  );
}
