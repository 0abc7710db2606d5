import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { FileText, X } from 'lucide-react';
import type { WorkspaceCandidate } from '../records/types';
import { noteLineHeight, notePageBackgrounds, notePageFontSizeMax, notePageFontSizeMin, skins } from '../styles/skins';
import { joinClassNames } from '../ui/classNames';
import { useEscape } from '../ui/escape';
import { reportOutcome } from './outcome';
import type { RunHandler } from './parts';
import type { BackupContext } from './backupHandlers';
import type { WorkspaceFields } from './workspaceHandlers';
import { BackupSection, ConflictPanel } from './BackupSection';
import { DailySection } from './DailySection';
import { FramedBox, Section } from './parts';
import { StorageSection } from './StorageSection';
import type { PendingBackupMerge, SettingsDialogProps, ShowMessage } from './types';

export type { SettingsDialogProps } from './types';

interface MessageLine {
  text: string;
  error: boolean;
}

export function SettingsDialog({ store, notePage, skin, onClose, onSetNotePage, onSetSkin }: SettingsDialogProps) {
  const { data, native } = store;
  const [message, setMessage] = useState<MessageLine | null>(null);
  const [pending, setPending] = useState<PendingBackupMerge | null>(null);

  const workspaceName = data.workspace.name;
  const [nameDraft, setNameDraft] = useState<string | null>(null);
  useEffect(() => setNameDraft(null), [workspaceName]);
  const nameField = nameDraft ?? workspaceName;
  const trimmedName = nameField.trim();

  const statusPath = store.workspaceStatus?.path;
  const statusDefaultPath = store.workspaceStatus?.defaultPath;
  const [typedPath, setTypedPath] = useState(statusPath || statusDefaultPath || '');
  const [inspection, setInspection] = useState<WorkspaceCandidate | null>(null);
  useEffect(() => {
    setTypedPath(statusPath || statusDefaultPath || '');
    setInspection(null);
  }, [statusPath, statusDefaultPath]);

  // A handler keeps the dialog open until it has shown its outcome, and one runs at a time: a
  // second press would start the same restore or merge again.
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const run: RunHandler = useCallback((work) => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    void work().finally(() => {
      busyRef.current = false;
      if (mounted.current) setBusy(false);
    });
  }, []);

  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const requestClose = useCallback(() => {
    if (!busyRef.current) closeRef.current();
  }, []);
  useEscape(requestClose);

  const show: ShowMessage = useCallback((text, error = false) => setMessage({ text, error }), []);
  const dataRef = useRef(data);
  dataRef.current = data;

  const activePath = useRef('');
  activePath.current = statusPath || statusDefaultPath || '';
  const fields: WorkspaceFields = useMemo(
    () => ({
      show,
      setInspection,
      setTypedPath,
      resetName: () => setNameDraft(null),
      showActivePath: () => {
        setTypedPath(activePath.current);
        setInspection(null);
      },
    }),
    [show],
  );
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
    <div
      className="fixed inset-0 z-40 flex items-center justify-center bg-slate-950/50 p-4 backdrop-blur-sm"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) requestClose();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="settings-title"
        className="flex max-h-[90vh] w-full max-w-[42rem] animate-fade-in flex-col overflow-hidden rounded-2xl border border-slate-200 bg-white shadow-2xl dark:border-slate-800 dark:bg-slate-900"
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
          <Section title="Workspace name">
            <div className="flex gap-2">
              <input
                type="text"
                aria-label="Workspace name"
                className="settings-input"
                maxLength={80}
                value={nameField}
                onChange={(event) => setNameDraft(event.target.value)}
              />
              <button
                type="button"
                className="primary-button"
                disabled={busy || trimmedName === '' || trimmedName === workspaceName}
                onClick={() => run(() => reportOutcome(store.setWorkspaceName(nameField), 'Workspace name saved.', show))}
              >
                Save
              </button>
            </div>
          </Section>

          <Section title="Appearance">
            <div className="grid grid-cols-2 gap-2 sm:grid-cols-4">
              {skins.map((choice) => {
                const active = choice.id === skin.id;
                return (
                  <button
                    key={choice.id}
                    type="button"
                    aria-pressed={active}
                    disabled={busy}
                    className={joinClassNames(
                      'setting-choice flex-col items-stretch disabled:cursor-not-allowed',
                      active && 'setting-choice-active',
                    )}
                    onClick={() => run(() => reportOutcome(onSetSkin(choice), `${choice.name} selected.`, show))}
                  >
                    <span className="flex h-6 overflow-hidden rounded-md border border-slate-200 dark:border-slate-700" aria-hidden="true">
                      {choice.swatch.map((colour, index) => (
                        <span key={index} className="flex-1" style={{ backgroundColor: colour }} />
                      ))}
                    </span>
                    <span className="text-xs font-medium">{choice.name}</span>
                  </button>
                );
              })}
            </div>
          </Section>

          <Section title="Note page">
            <div className="flex flex-wrap gap-2">
              {notePageBackgrounds.map(({ id, label }) => {
                const active = notePage.background === id;
                return (
                  <button
                    key={id}
                    type="button"
                    aria-pressed={active}
                    className={joinClassNames('setting-choice', active && 'setting-choice-active')}
                    onClick={() => onSetNotePage({ ...notePage, background: id })}
                  >
                    {label}
                  </button>
                );
              })}
            </div>
            <label className="block text-xs font-medium text-slate-600 dark:text-slate-300">
              Text size {notePage.fontSize}
              <input
                type="range"
                aria-label="Text size"
                className="mt-2 block w-full accent-blue-600 dark:[color-scheme:dark]"
                min={notePageFontSizeMin}
                max={notePageFontSizeMax}
                step={1}
                value={notePage.fontSize}
                onChange={(event) => onSetNotePage({ ...notePage, fontSize: Number(event.target.value) })}
              />
            </label>
            <p className="text-xs leading-relaxed text-slate-500 dark:text-slate-400">
              One square, line or dot step is exactly one row of text ({noteLineHeight(notePage.fontSize)} px), so every
              new line lands on the grid. Drawings scale with it.
            </p>
          </Section>

          <StorageSection
            store={store}
            busy={busy}
            run={run}
            show={show}
            fields={fields}
            typedPath={typedPath}
            onTypedPathChange={(path) => {
              setTypedPath(path);
              setInspection(null);
            }}
            inspection={inspection}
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

        <footer data-settings-answers className="shrink-0 border-t border-slate-200 px-6 py-3 dark:border-slate-800">
          <div className="min-h-[2.25rem]">
            {message ? (
              <p
                role="status"
                className={joinClassNames(
                  'rounded-lg px-3 py-2 text-sm',
                  message.error
                    ? 'bg-red-50 text-red-700 dark:bg-red-950/50 dark:text-red-300'
                    : 'bg-emerald-50 text-emerald-700 dark:bg-emerald-950/50 dark:text-emerald-300',
                )}
              >
                {message.text}
              </p>
            ) : null}
          </div>

          {pending ? (
            <div className="max-h-[40vh] overflow-y-auto">
              <ConflictPanel pending={pending} busy={busy} context={backupContext} run={run} onCancel={() => setPending(null)} />
            </div>
          ) : null}
        </footer>
      </div>
    </div>
  );
}
