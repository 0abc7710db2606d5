import { Check, Hourglass, Square, TriangleAlert, X, type LucideIcon } from 'lucide-react';
import type { TaskColumn, TaskStatus } from '../records/types';

export interface BoardColumnInfo {
  id: TaskColumn;
  title: string;
  /** Colour of the column header's top border. */
  accent: string;
}

export const boardColumns: readonly BoardColumnInfo[] = [
  { id: 'col_todo', title: 'Todo', accent: 'border-slate-600' },
  { id: 'col_doing', title: 'In Progress', accent: 'border-yellow-500/50' },
  { id: 'col_done', title: 'Done', accent: 'border-emerald-500/50' },
  { id: 'col_parking', title: 'Parking Lot', accent: 'border-violet-500/50' },
];

export function columnTitle(id: string): string {
  return boardColumns.find((column) => column.id === id)?.title ?? id;
}

export interface StatusStyle {
  label: string;
  iconClass: string;
  badgeClass: string;
}

// "important" has always been stored under that name; people read it as blocked.
// The badges' dark colours are pale text on a deep tint; light skins need the opposite, or
// pale green text sits on pale green.
export const statusStyles: Readonly<Record<TaskStatus, StatusStyle>> = {
  todo: { label: 'Todo', iconClass: 'text-slate-400', badgeClass: 'bg-slate-200 text-slate-700 dark:bg-slate-700 dark:text-slate-300' },
  in_progress: {
    label: 'In Progress',
    iconClass: 'text-yellow-400',
    badgeClass: 'bg-yellow-100 text-yellow-800 dark:bg-yellow-900/40 dark:text-yellow-300',
  },
  done: { label: 'Done', iconClass: 'text-emerald-400', badgeClass: 'bg-emerald-100 text-emerald-800 dark:bg-emerald-900/40 dark:text-emerald-300' },
  important: { label: 'Blocked', iconClass: 'text-red-400', badgeClass: 'bg-red-100 text-red-700 dark:bg-red-900/40 dark:text-red-300' },
  stopped: { label: 'Stopped', iconClass: 'text-red-600', badgeClass: 'bg-red-200 text-red-900 dark:bg-red-950/60 dark:text-red-400' },
};

export const statusIcons: Readonly<Record<TaskStatus, LucideIcon>> = {
  todo: Square,
  in_progress: Hourglass,
  done: Check,
  important: TriangleAlert,
  stopped: X,
};

export interface MeetingGroup {
  label: string;
  emoji: string;
  statuses: readonly TaskStatus[];
  colorClass: string;
  headerClass: string;
}

export const meetingGroups: readonly MeetingGroup[] = [
  {
    label: 'Blocked',
    emoji: '\u{1F6AB}',
    statuses: ['important', 'stopped'],
    colorClass: 'text-red-500 dark:text-red-400',
    headerClass: 'border-red-200 dark:border-red-500/40 bg-red-50 dark:bg-red-950/30',
  },
  {
    label: 'In Progress',
    emoji: '\u23F3',
    statuses: ['in_progress'],
    colorClass: 'text-yellow-600 dark:text-yellow-400',
    headerClass: 'border-yellow-200 dark:border-yellow-500/40 bg-yellow-50 dark:bg-yellow-950/20',
  },
  {
    label: 'Done',
    emoji: '\u2705',
    statuses: ['done'],
    colorClass: 'text-emerald-600 dark:text-emerald-400',
    headerClass: 'border-emerald-200 dark:border-emerald-500/40 bg-emerald-50 dark:bg-emerald-950/20',
  },
  {
    label: 'Not Started',
    emoji: '\u2B1C',
    statuses: ['todo'],
    colorClass: 'text-slate-500 dark:text-slate-400',
    headerClass: 'border-slate-200 dark:border-slate-600 bg-slate-50 dark:bg-slate-800/40',
  },
];

export function isBlocked(status: TaskStatus): boolean {
  return status === 'important' || status === 'stopped';
}
