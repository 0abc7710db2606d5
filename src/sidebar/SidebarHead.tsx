import { PanelLeftClose, Search } from 'lucide-react';
import logoUrl from '../assets/vexo-daily-icon.png';
import type { AppView } from '../ui/view-types';

/** The program's name and the Workspace's, which lead to the Notes view, and the sidebar's hide button. */
export function SidebarHead({
  workspaceName,
  onViewChange,
  onCollapse,
}: {
  workspaceName: string;
  onViewChange: (view: AppView) => void;
  onCollapse: () => void;
}) {
  return (
    <div className="flex items-center gap-1 px-2 pb-2 pt-3 sm:px-3">
      <button
        type="button"
        title="Open document Workspace"
        className="flex min-w-0 flex-1 items-center gap-2.5 rounded-lg p-1 text-left transition-colors hover:bg-slate-100 dark:hover:bg-slate-800"
        onClick={() => onViewChange('workspace')}
      >
        <img src={logoUrl} alt="Harrowmere" width={32} height={32} className="h-8 w-8 shrink-0 rounded-lg" />
        <span className="hidden min-w-0 flex-col sm:flex">
          <span className="text-sm font-semibold text-slate-800 dark:text-slate-100">Harrowmere</span>
          <span className="truncate text-xs text-slate-500 dark:text-slate-400">{workspaceName}</span>
        </span>
      </button>
      <button
        type="button"
        className="icon-button hidden shrink-0 sm:inline-flex"
        title="Hide sidebar (Cmd/Ctrl+\)"
        aria-label="Hide sidebar"
        onClick={onCollapse}
      >
        <PanelLeftClose size={17} aria-hidden="true" />
      </button>
    </div>
  );
}

/** Escape in the field clears it. */
export function SearchField({ text, onChange }: { text: string; onChange: (text: string) => void }) {
  return (
    <label className="flex items-center gap-2 rounded-lg border bg-slate-50 px-2.5 py-1.5 text-slate-400 focus-within:border-blue-400 dark:bg-slate-950 dark:focus-within:border-blue-600">
      <Search size={14} aria-hidden="true" className="shrink-0" />
      <input
        type="search"
        value={text}
        placeholder="Search Workspace"
        aria-label="Search Workspace"
        spellCheck={false}
        className="min-w-0 flex-1 bg-transparent text-[13px] text-slate-800 outline-none placeholder:text-slate-400 dark:text-slate-100"
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Escape') {
            event.preventDefault();
            onChange('');
          }
        }}
      />
    </label>
  );
}
