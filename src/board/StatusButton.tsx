import type { TaskStatus } from '../records/types';
import { joinClassNames } from '../ui/classNames';
import { statusIcons, statusStyles } from './columns';

export interface StatusButtonProps {
  status: TaskStatus;
  onClick: () => void;
  size?: 'sm' | 'md';
  disabled?: boolean;
}

export function StatusButton({ status, onClick, size = 'md', disabled = false }: StatusButtonProps) {
  const style = statusStyles[status] ?? statusStyles.todo;
  const Icon = statusIcons[status] ?? statusIcons.todo;
  return (
    <button
      type="button"
      title={`Status: ${style.label} — click to advance`}
      aria-label={`Status: ${style.label} — click to advance`}
      disabled={disabled}
      onClick={onClick}
      className={joinClassNames(
        'inline-flex shrink-0 items-center justify-center rounded-md border border-slate-300 bg-white transition-transform dark:border-slate-600 dark:bg-slate-900',
        size === 'sm' ? 'h-6 w-6' : 'h-7 w-7',
        disabled ? 'cursor-default opacity-60' : 'hover:scale-110 active:scale-95',
      )}
    >
      <Icon className={joinClassNames(size === 'sm' ? 'h-3.5 w-3.5' : 'h-4 w-4', style.iconClass)} aria-hidden />
    </button>
  );
}
