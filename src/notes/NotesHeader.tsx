import { CalendarDays, Download, FileText, Focus, PenLine, Trash2, Upload } from 'lucide-react';
import { memo } from 'react';
import { noteTitle } from '../paths/note-names';
import { samePath } from '../paths/workspace-paths';
import { joinClassNames as cn } from '../ui/classNames';
import { activeOf, shallowEqual, useNotes, type NotesCore, type NotesScreen } from './notes-state';
import { applyDailyTemplate } from './importing';
import { removeActiveNote, startRename, submitRename } from './naming';
import { ActiveSaveState, RenameField } from './parts';
import { fullDailyDate } from './titles';

function headerFields(screen: NotesScreen) {
  const tab = activeOf(screen);
  const field = screen.renameField;
  return {
    path: tab?.path ?? null,
    untitled: tab?.untitled ?? false,
    dailyDate: tab?.dailyDate ?? null,
    writable: tab?.writable ?? false,
    // Scans only to the first visible character, so a keystroke in a long note costs nothing here.
    blank: tab ? !/\S/.test(tab.content) : false,
    field: field && tab && samePath(field.path, tab.path) ? field : null,
    toolbarOn: screen.toolbarOn,
    inkOff: Boolean(tab?.inkNotice),
    inkToolsOn: screen.inkToolsOn && !tab?.inkNotice,
  };
}

function download(core: NotesCore, extension: '.md' | '.txt') {
  const active = core.state.activeTab();
  if (!active) return;
  const title = active.untitled ? 'Untitled' : noteTitle(active.path);
  void core.live.store.downloadFile(title + extension, active.content, extension === '.md' ? 'text/markdown;charset=utf-8' : 'text/plain;charset=utf-8');
}

interface NotesHeaderProps {
  core: NotesCore;
  calendarVisible: boolean;
  onToggleCalendar: () => void;
  onFocusModeChange: (on: boolean) => void;
}

export const NotesHeader = memo(function NotesHeader({ core, calendarVisible, onToggleCalendar, onFocusModeChange }: NotesHeaderProps) {
  const { state } = core;
  const active = useNotes(state, headerFields, shallowEqual);
  const { path, field } = active;
  const isDaily = active.dailyDate !== null;
  const readOnly = !active.writable;
  return (
    <header className="flex shrink-0 flex-wrap items-center gap-3 border-b px-5 py-2.5">
      <div className="flex min-w-[14rem] flex-1 items-center gap-2">
        <FileText size={16} aria-hidden="true" className="shrink-0 text-slate-400" />
        {field ? (
          <RenameField
            fieldKey={field.path}
            value={field.value}
            error={field.error}
            onChange={(value) => state.set({ renameField: { ...field, value, error: null } })}
            onSubmit={() => submitRename(core)}
            onCancel={() => state.set({ renameField: null })}
          />
        ) : path !== null && !isDaily ? (
          <button
            type="button"
            title="Rename note"
            className="truncate text-left text-sm font-semibold text-slate-800 hover:text-blue-600 dark:text-slate-100"
            onClick={() => startRename(core, state.activeTab())}
          >
            {active.untitled ? 'Untitled draft — name when saving' : path}
          </button>
        ) : (
          <div className="min-w-0">
            <h1 className="truncate text-sm font-semibold text-slate-800 dark:text-slate-100">{path ?? 'Choose or create a document'}</h1>
            {active.dailyDate ? <p className="text-xs text-slate-500 dark:text-slate-400">{fullDailyDate(active.dailyDate)}</p> : null}
          </div>
        )}
        {path !== null ? <ActiveSaveState core={core} /> : null}
      </div>
      {/* One group with Focus, so that a narrow window wraps the actions together, not Focus alone. */}
      <div className="flex flex-wrap items-center justify-end gap-1.5">
        {path !== null ? (
          <>
            <button type="button" className="compact-action" aria-pressed={active.toolbarOn} onClick={() => state.set({ toolbarOn: !state.get().toolbarOn })}>
              Toolbar
            </button>
            <button
              type="button"
              className={cn('compact-action', active.inkToolsOn && 'border-blue-300 text-blue-700 dark:border-blue-700 dark:text-blue-300')}
              aria-pressed={active.inkToolsOn}
              disabled={readOnly || active.inkOff}
              title="Drawing tools. Apple Pencil always draws."
              onClick={() => state.set({ inkToolsOn: !state.get().inkToolsOn })}
            >
              <PenLine size={12} aria-hidden="true" />
              Ink
            </button>
            {isDaily && active.blank ? (
              <button type="button" className="compact-action" onClick={() => void applyDailyTemplate(core)}>
                Template
              </button>
            ) : null}
            <button type="button" className="compact-action" onClick={() => download(core, '.md')}>
              <Download size={12} aria-hidden="true" />
              MD
            </button>
            <button type="button" className="compact-action" onClick={() => download(core, '.txt')}>
              <Download size={12} aria-hidden="true" />
              TXT
            </button>
            <button type="button" className="compact-action" disabled={readOnly} onClick={() => core.fileInput.current?.click()}>
              <Upload size={12} aria-hidden="true" />
              Import
            </button>
            {!isDaily ? (
              <button type="button" className="compact-action" onClick={() => startRename(core, state.activeTab())}>
                Rename
              </button>
            ) : null}
            {!isDaily && !active.untitled ? (
              <button type="button" className="compact-action text-red-600 dark:text-red-400" onClick={() => void removeActiveNote(core)}>
                <Trash2 size={12} aria-hidden="true" />
                Remove
              </button>
            ) : null}
            <button type="button" className="compact-action" onClick={onToggleCalendar}>
              <CalendarDays size={12} aria-hidden="true" />
              {calendarVisible ? 'Hide Calendar' : 'Calendar'}
            </button>
          </>
        ) : null}
        <button type="button" className="compact-action" onClick={() => onFocusModeChange(true)}>
          <Focus size={12} aria-hidden="true" />
          Focus
        </button>
      </div>
    </header>
  );
});

export function FocusExit({ onFocusModeChange }: { onFocusModeChange: (on: boolean) => void }) {
  return (
    <div className="fixed right-4 top-4 z-30 rounded-lg border bg-white/90 p-1 shadow dark:bg-slate-900/90">
      <button type="button" className="quiet-button" onClick={() => onFocusModeChange(false)}>
        <Focus size={14} aria-hidden="true" />
        Exit Focus
      </button>
    </div>
  );
}
