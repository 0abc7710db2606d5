import { memo } from 'react';
import { CircleCheck, TriangleAlert } from 'lucide-react';
import { samePath } from '../paths/workspace-paths';
import { keptNotice } from '../ui/kept-notice';
import { activeOf, shallowEqual, useNotes, type NotesCore } from './notes-state';
import { undoImport } from './importing';

export const NoticeBar = memo(function NoticeBar({ core }: { core: NotesCore }) {
  const { notice, viewNotice, success, undo } = useNotes(
    core.state,
    (screen) => {
      const tab = activeOf(screen);
      const viewText = screen.viewNotice?.text ?? null;
      const first = tab?.message ?? viewText ?? tab?.inkNotice ?? null;
      // Where the text that cannot be saved is kept (or that it is not) always shows with it.
      const kept = tab ? keptNotice(tab.keeper) : null;
      const notice = first !== null && kept !== null ? `${first} ${kept}` : (first ?? kept);
      return {
        notice,
        // A tab's lasting message (a read-only encoding) must not hide what the last action said.
        viewNotice: tab?.message && viewText !== tab.message ? viewText : null,
        // A tab's own message is always a warning; only the view's notices report success.
        success: !tab?.message && kept === null && notice !== null && notice === viewText && screen.viewNotice?.tone === 'success',
        undo: screen.importUndo !== null && tab !== undefined && samePath(screen.importUndo.path, tab.path),
      };
    },
    shallowEqual,
  );
  if (!notice) return null;
  const Icon = success ? CircleCheck : TriangleAlert;
  return (
    <div
      role="status"
      data-tone={success ? 'success' : 'warning'}
      className={
        success
          ? 'flex shrink-0 items-center gap-3 border-b bg-emerald-50 px-5 py-2 text-xs text-emerald-800 dark:bg-emerald-950/40 dark:text-emerald-200'
          : 'flex shrink-0 items-center gap-3 border-b bg-amber-50 px-5 py-2 text-xs text-amber-800 dark:bg-amber-950/40 dark:text-amber-200'
      }
    >
      <Icon size={14} className="shrink-0" aria-hidden="true" />
      <span className="min-w-0 flex-1">
        {notice}
        {viewNotice ? <span className="block">{viewNotice}</span> : null}
      </span>
      {undo ? (
        <button type="button" className="font-semibold underline" onClick={() => undoImport(core)}>
          Undo
        </button>
      ) : null}
    </div>
  );
});
