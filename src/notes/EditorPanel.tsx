import { memo, useCallback, type KeyboardEvent } from 'react';
import { Archive } from 'lucide-react';
import type { FileEntry } from '../records/types';
import type { NotePage } from '../styles/skins';
import { keyOf } from '../ui/keys';
import { ActiveEditor } from './ActiveEditor';
import { ActiveTasks } from './ActiveTasks';
import { activeOf, shallowEqual, useNotes, type NotesCore, type NotesScreen } from './notes-state';
import { stepText } from './editing';
import { FormatBar, InkBar } from './EditorToolbars';
import { nonUtf8Reason } from './saving';

interface EditorPanelProps {
  core: NotesCore;
  focusMode: boolean;
  switching: boolean;
  notePage: NotePage;
  files: readonly FileEntry[];
}

function panelFields(screen: NotesScreen) {
  const tab = activeOf(screen);
  return {
    path: tab?.path ?? null,
    writable: tab?.writable ?? false,
    readOnlyReason: tab?.readOnlyReason ?? null,
    toolbarOn: screen.toolbarOn,
    inkToolsOn: screen.inkToolsOn && !tab?.inkNotice,
  };
}

/** Everything below the header; only the editor in it follows the typed text. */
export const EditorPanel = memo(function EditorPanel({ core, focusMode, switching, notePage, files }: EditorPanelProps) {
  const { path, writable, readOnlyReason, toolbarOn, inkToolsOn } = useNotes(core.state, panelFields, shallowEqual);
  const onKeyDown = useCallback(
    (event: KeyboardEvent<HTMLDivElement>) => {
      // The text area is driven by the view, so the engine's own undo list knows nothing of its
      // text; the keys go to the tab's history instead.
      if (!(event.target instanceof HTMLTextAreaElement) || !(event.ctrlKey || event.metaKey) || event.altKey) return;
      const key = keyOf(event).toLowerCase();
      if (key === 'z' && !event.shiftKey) stepText(core, 'undo');
      else if ((key === 'z' && event.shiftKey) || key === 'y') stepText(core, 'redo');
      else return;
      event.preventDefault();
    },
    [core],
  );
  if (path === null) {
    return (
      <div className="flex flex-1 flex-col items-center justify-center gap-3 text-sm text-slate-400">
        <Archive size={28} aria-hidden="true" />
        Select a document, search the Workspace, or create a new Markdown file.
      </div>
    );
  }
  return (
    <div className="flex min-h-0 flex-1 flex-col" onKeyDown={onKeyDown}>
      {toolbarOn && writable && !focusMode ? <FormatBar core={core} /> : null}
      {inkToolsOn && writable && !focusMode ? <InkBar core={core} /> : null}
      {!writable ? (
        <div className="shrink-0 border-b bg-amber-100 px-5 py-1.5 text-xs text-amber-900 dark:bg-amber-900/40 dark:text-amber-100">
          {readOnlyReason ?? nonUtf8Reason}
        </div>
      ) : null}
      <ActiveEditor core={core} switching={switching} notePage={notePage} focusMode={focusMode} />
      {focusMode ? null : <ActiveTasks core={core} files={files} />}
    </div>
  );
});
