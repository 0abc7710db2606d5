import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Modal } from '../ui/Modal';
import type { FileEntry } from '../records/types';
import { extractWikiLinks, parseChecklist, resolveWikiLink, type ChecklistItem } from '../editor/markdown';
import { activeOf, useNotes, type NotesCore } from './notes-state';
import type { NoteTab } from './tabs';

export function Dialog({
  label,
  wide,
  holdFocus,
  onEscape,
  children,
}: {
  label: string;
  wide?: boolean;
  holdFocus?: boolean;
  onEscape: () => void;
  children: ReactNode;
}) {
  return (
    <Modal label={label} wide={wide} holdFocus={holdFocus} onEscape={onEscape}>
      <h2 className="text-base font-semibold text-slate-800 dark:text-slate-100">{label}</h2>
      {children}
    </Modal>
  );
}

export function SaveStateLabel({ state }: { state: NoteTab['saveState'] | 'paused' }) {
  // Paused by an outside change: no save runs until the conflict is resolved.
  if (state === 'paused') return <span className="text-xs text-red-600 dark:text-red-400">Not saved</span>;
  if (state === 'saving') return <span className="text-xs text-slate-400">Saving…</span>;
  if (state === 'saved') return <span className="text-xs text-emerald-600 dark:text-emerald-400">Saved</span>;
  if (state === 'failed') return <span className="text-xs text-red-600 dark:text-red-400">Save failed</span>;
  return null;
}

/** The active tab's save state, apart from the header so that a change of it renders this alone. */
export function ActiveSaveState({ core }: { core: NotesCore }) {
  const state = useNotes(core.state, (screen) => {
    const tab = activeOf(screen);
    return tab?.conflict ? 'paused' : (tab?.saveState ?? 'idle');
  });
  return <SaveStateLabel state={state} />;
}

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

interface RenameFieldProps {
  value: string;
  error: string | null;
  onChange: (value: string) => void;
  onSubmit: () => void;
  onCancel: () => void;
  fieldKey: string;
}

export function RenameField({ value, error, onChange, onSubmit, onCancel, fieldKey }: RenameFieldProps) {
  const input = useRef<HTMLInputElement>(null);
  // Escape closes the field; the blur that follows must not submit it.
  const cancelled = useRef(false);
  useEffect(() => {
    cancelled.current = false;
    const frame = requestAnimationFrame(() => {
      input.current?.focus();
      input.current?.select();
    });
    return () => cancelAnimationFrame(frame);
  }, [fieldKey]);
  useEffect(() => {
    if (error === null) return;
    const frame = requestAnimationFrame(() => input.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, [error]);
  return (
    <div className="flex min-w-0 flex-col">
      <input
        ref={input}
        aria-label="Note filename"
        className="settings-input py-1 text-sm"
        value={value}
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            onSubmit();
          } else if (event.key === 'Escape') {
            event.preventDefault();
            cancelled.current = true;
            onCancel();
          }
        }}
        onBlur={() => {
          if (!cancelled.current) onSubmit();
        }}
      />
      {error ? <span className="mt-1 text-xs text-red-600 dark:text-red-400">{error}</span> : null}
    </div>
  );
}

export function SaveDraftDialog({
  onCancel,
  onDiscard,
  onSave,
}: {
  onCancel: () => void;
  onDiscard: () => void;
  onSave: (name: string) => void;
}) {
  const [name, setName] = useState('');
  return (
    <Dialog label="Save untitled note?" onEscape={onCancel}>
      <p className="mt-2 text-sm text-slate-600 dark:text-slate-300">This draft has not been named or written to disk.</p>
      <form
        className="mt-4 flex flex-col gap-4"
        onSubmit={(event) => {
          event.preventDefault();
          if (name.trim() !== '') onSave(name);
        }}
      >
        <input
          autoFocus
          aria-label="Draft filename"
          placeholder="Note filename.md"
          className="settings-input"
          value={name}
          onChange={(event) => setName(event.target.value)}
        />
        <div className="flex justify-end gap-2">
          <button type="button" className="quiet-button" onClick={onCancel}>
            Cancel
          </button>
          <button type="button" className="quiet-button" onClick={onDiscard}>
            Discard
          </button>
          <button type="submit" className="primary-button" disabled={name.trim() === ''}>
            Save
          </button>
        </div>
      </form>
    </Dialog>
  );
}
