import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import { Timer, X } from 'lucide-react';
import type { Task } from '../records/types';
import { formatDuration } from '../ui/format';
import { joinClassNames } from '../ui/classNames';
import { Modal } from '../ui/Modal';
import { meetingGroups, statusStyles } from './columns';

export interface MeetingTimerProps {
  tasks: Task[];
}

function PulsingDot() {
  return <span className="inline-block h-2 w-2 animate-pulse rounded-full bg-red-500" aria-hidden />;
}

function MeetingOverlay({
  tasks,
  seconds,
  onHide,
  onEnd,
}: {
  tasks: Task[];
  seconds: number;
  onHide: () => void;
  onEnd: () => void;
}) {
  const groups = meetingGroups
    .map((group) => ({ group, members: tasks.filter((task) => group.statuses.includes(task.status)) }))
    .filter(({ members }) => members.length > 0);
  return (
    <Modal
      label="Meeting in progress"
      shade="z-50 bg-black/60 backdrop-blur-sm"
      boxClassName="flex max-w-lg flex-col rounded-2xl border border-slate-200 bg-white shadow-2xl dark:border-slate-700 dark:bg-slate-900"
      onEscape={onHide}
      onBackdrop={onHide}
    >
      <div className="flex items-center gap-2 border-b border-slate-200 px-4 py-3 dark:border-slate-800">
        <PulsingDot />
        <h2 className="text-sm font-semibold text-slate-800 dark:text-slate-100">Meeting in progress</h2>
        <span className="ml-auto font-mono text-sm text-slate-600 dark:text-slate-300">{formatDuration(seconds)}</span>
        <button type="button" className="icon-button" aria-label="Close" onClick={onHide}>
          <X className="h-4 w-4" aria-hidden />
        </button>
      </div>
      <div className="max-h-[60vh] space-y-3 overflow-y-auto p-4">
        {tasks.length === 0 ? <p className="text-sm text-slate-500">No tasks yet.</p> : null}
        {groups.map(({ group, members }) => (
          <section key={group.label} className={joinClassNames('rounded-xl border p-3', group.headerClass)}>
            <h3 className="flex items-center gap-2 text-xs font-semibold uppercase tracking-wide">
              <span aria-hidden>{group.emoji}</span>
              <span className={group.colorClass}>{group.label}</span>
              <span className="ml-auto text-slate-500 dark:text-slate-400">{members.length}</span>
            </h3>
            <ul className="mt-2 space-y-1.5">
              {members.map((task) => (
                <li key={task.id} className="flex gap-2 text-sm">
                  <span className={statusStyles[task.status]?.iconClass} aria-hidden>
                    ●
                  </span>
                  <span className="min-w-0">
                    <span className="block break-words text-slate-800 dark:text-slate-100">{task.title}</span>
                    {task.ownerName ? (
                      <span className="block text-xs text-slate-500 dark:text-slate-400">{task.ownerName}</span>
                    ) : null}
                  </span>
                </li>
              ))}
            </ul>
          </section>
        ))}
      </div>
      <div className="flex justify-end border-t border-slate-200 px-4 py-3 dark:border-slate-800">
        <button type="button" className="primary-button bg-red-600 px-3 py-1.5 text-xs hover:bg-red-500" onClick={onEnd}>
          End meeting
        </button>
      </div>
    </Modal>
  );
}

export function MeetingTimer({ tasks }: MeetingTimerProps) {
  const [running, setRunning] = useState(false);
  const [seconds, setSeconds] = useState(0);
  const [open, setOpen] = useState(false);

  useEffect(() => {
    if (!running) return undefined;
    // A count of ticks, not a clock reading: time spent asleep is not meeting time.
    const handle = window.setInterval(() => setSeconds((value) => value + 1), 1000);
    return () => window.clearInterval(handle);
  }, [running]);

  const start = () => {
    setSeconds(0);
    setRunning(true);
    setOpen(true);
  };
  const end = () => {
    setRunning(false);
    setOpen(false);
  };

  if (!running) {
    return (
      <button type="button" className="quiet-button" title="Start meeting timer" onClick={start}>
        <Timer className="h-3.5 w-3.5" aria-hidden />
        Meeting
      </button>
    );
  }
  return (
    <span className="inline-flex items-center gap-1">
      <button
        type="button"
        aria-label="Meeting time"
        onClick={() => setOpen((value) => !value)}
        className="inline-flex items-center gap-1.5 rounded-full border border-red-300 bg-red-50 px-2.5 py-1 dark:border-red-500/40 dark:bg-red-950/30"
      >
        <PulsingDot />
        <span
          className={joinClassNames(
            'font-mono text-xs',
            open ? 'text-slate-900 dark:text-white' : 'text-slate-600 dark:text-slate-300',
          )}
        >
          {formatDuration(seconds)}
        </span>
      </button>
      <button type="button" className="icon-button h-7 w-7" title="End meeting" aria-label="End meeting" onClick={end}>
        <X className="h-3.5 w-3.5" aria-hidden />
      </button>
      {open ? createPortal(<MeetingOverlay tasks={tasks} seconds={seconds} onHide={() => setOpen(false)} onEnd={end} />, document.body) : null}
    </span>
  );
}
