import { Archive, Download } from 'lucide-react';
import type { Task } from '../records/types';
import type { WorkspaceStore } from '../store';
import { joinClassNames } from '../ui/classNames';
import { confirmAction } from '../ui/confirmAction';
import { boardExportFileName, boardExportType, exportBoardMarkdown } from './exportBoard';
import { MeetingTimer } from './MeetingTimer';

function clearQuestion(count: number): string {
  return count === 1
    ? 'Remove 1 completed task from the Board?'
    : `Remove ${count} completed tasks from the Board?`;
}

async function downloadBoard(downloadFile: WorkspaceStore['downloadFile'], tasks: readonly Task[]): Promise<void> {
  const outcome = await downloadFile(boardExportFileName(), exportBoardMarkdown(tasks), boardExportType);
  // A share sheet the user closed answers no error: that is a choice, not a failure.
  if (!outcome.downloaded && outcome.error) window.alert(`The Board could not be downloaded: ${outcome.error}`);
}

export interface BoardHeaderProps {
  store: Pick<WorkspaceStore, 'data' | 'downloadFile' | 'clearDone'>;
  sidebarHidden: boolean;
  done: number;
  parked: number;
  parkingOpen: boolean;
  onToggleParking: () => void;
}

/** The Board's title, counts and the actions on all of its tasks. */
export function BoardHeader({ store, sidebarHidden, done, parked, parkingOpen, onToggleParking }: BoardHeaderProps) {
  const tasks = store.data.tasks;
  const onClearDone = async () => {
    if (await confirmAction(clearQuestion(done))) void store.clearDone();
  };
  return (
    <header
      className={joinClassNames(
        'flex flex-wrap items-center gap-3 border-b border-slate-200 py-3 pr-5 dark:border-slate-800',
        sidebarHidden ? 'pl-14' : 'pl-5',
      )}
    >
      <div className="mr-auto min-w-0">
        <p className="text-[11px] font-medium uppercase tracking-wide text-slate-400">Secondary view</p>
        <h1 className="text-lg font-semibold text-slate-900 dark:text-slate-100">Board</h1>
      </div>
      <span className="text-xs text-slate-500 dark:text-slate-400">
        {tasks.length} tasks · {done} done
      </span>
      {done > 0 ? (
        <button type="button" className="quiet-button" onClick={() => void onClearDone()}>
          Clear done
        </button>
      ) : null}
      <button type="button" className="quiet-button" onClick={() => void downloadBoard(store.downloadFile, tasks)}>
        <Download className="h-3.5 w-3.5" aria-hidden />
        Download Board .md
      </button>
      <button type="button" className="quiet-button" onClick={onToggleParking}>
        <Archive className="h-3.5 w-3.5" aria-hidden />
        {parkingOpen ? 'Collapse Parking Lot' : `Parking Lot (${parked})`}
      </button>
      <MeetingTimer tasks={tasks} />
    </header>
  );
}
