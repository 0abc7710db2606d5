import { useCallback } from 'react';
import { toggleChecklistLine } from '../editor/markdown';
import { refusalCode } from '../records/refusal';
import type { FileEntry } from '../records/types';
import type { NotesCore } from './notes-state';
import { setTextOf } from './editing';
import { focusEditorAfter } from './focus';
import { warningNotice } from './notices';
import { linkNotCreatedText, openDocument } from './opening';
import { useSettledText } from './settled-text';
import { TasksPanel } from './TasksPanel';

export function ActiveTasks({ core, files }: { core: NotesCore; files: readonly FileEntry[] }) {
  const { path, text } = useSettledText(core);
  const onToggle = useCallback(
    (line: number) => {
      const tab = core.state.activeTab();
      // The list shows the text as it stood a moment ago; a line that has moved since is left alone.
      if (!tab || tab.path !== path || tab.content.split('\n')[line] !== text.split('\n')[line]) return;
      setTextOf(core, tab.path, toggleChecklistLine(tab.content, line), true);
    },
    [core, path, text],
  );
  const onOpen = useCallback((target: string) => focusEditorAfter(core, openDocument(core, target)), [core]);
  const onCreate = useCallback(
    (target: string) => {
      focusEditorAfter(
        core,
        core.live.store.createFile('Notes', `${target}.md`, '').then(
          (created) => openDocument(core, created),
          // A note of that name made outside since the list was read is the note the link means;
          // any other refusal says why nothing was made.
          (error: unknown) =>
            refusalCode(error) === 'FILE_EXISTS'
              ? openDocument(core, `Notes/${target}.md`)
              : core.state.set({ viewNotice: warningNotice(linkNotCreatedText(target, error)) }),
        ),
      );
    },
    [core],
  );
  return <TasksPanel text={text} files={files} onToggle={onToggle} onOpen={onOpen} onCreate={onCreate} />;
}
