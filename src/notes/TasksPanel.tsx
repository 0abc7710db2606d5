import { useState } from 'react';
import { extractWikiLinks, parseChecklist, resolveWikiLink, type ChecklistItem } from '../editor/markdown';
import type { FileEntry } from '../records/types';

interface TasksPanelProps {
  text: string;
  files: readonly FileEntry[];
  onToggle: (line: number) => void;
  onOpen: (path: string) => void;
  onCreate: (target: string) => void;
}

export function TasksPanel({ text, files, onToggle, onOpen, onCreate }: TasksPanelProps) {
  const items = parseChecklist(text);
  const links = extractWikiLinks(text);
  if (items.length === 0 && links.length === 0) return null;
  return <TasksDetails items={items} links={links} files={files} onToggle={onToggle} onOpen={onOpen} onCreate={onCreate} />;
}

/**
 * The panel renders its lists only while it is open: a long note's thousands of items would
 * otherwise be rendered, and each link looked up among the Workspace's notes, on every pause in
 * typing. The summary's click opens it within that click, so its items are there at once.
 */
function TasksDetails({
  items,
  links,
  files,
  onToggle,
  onOpen,
  onCreate,
}: Omit<TasksPanelProps, 'text'> & { items: ChecklistItem[]; links: string[] }) {
  const [open, setOpen] = useState(false);
  return (
    <details
      className="shrink-0 border-t bg-slate-50 px-6 py-2 text-xs dark:bg-slate-950"
      open={open}
      onToggle={(event) => setOpen(event.currentTarget.open)}
    >
      <summary
        className="cursor-pointer font-medium text-slate-600 dark:text-slate-300"
        onClick={(event) => {
          event.preventDefault();
          setOpen((was) => !was);
        }}
      >
        Document tasks and links
      </summary>
      {open ? (
        <>
          <ul className="mt-2 space-y-1">
            {items.map((item) => (
              <li key={item.line}>
                <label className="flex items-center gap-2 text-slate-700 dark:text-slate-200">
                  <input type="checkbox" className="task-check" checked={item.checked} onChange={() => onToggle(item.line)} />
                  {item.text}
                </label>
              </li>
            ))}
          </ul>
          <div className="mt-2 flex flex-wrap gap-1">
            {links.map((target) => {
              const found = resolveWikiLink(target, files);
              return found ? (
                <button key={target} type="button" className="compact-action" onClick={() => onOpen(found.relativePath)}>
                  [[{target}]]
                </button>
              ) : (
                <button key={target} type="button" className="compact-action" onClick={() => onCreate(target)}>
                  + [[{target}]]
                </button>
              );
            })}
          </div>
        </>
      ) : null}
    </details>
  );
}
