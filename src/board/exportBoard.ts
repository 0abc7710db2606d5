import type { Task } from '../records/types';
import { columnTasks } from '../store/operations/board-tasks';
import { boardColumns, statusStyles } from './columns';

function taskLines(task: Task): string[] {
  const lines =
    task.status === 'done'
      ? [`- [x] ${task.title}`]
      : [`- [ ] ${task.title} — ${statusStyles[task.status]?.label ?? task.status}`];
  const owner = [task.ownerName, task.ownerEmail].filter((part) => part !== '');
  if (owner.length > 0) lines.push(`  - Owner: ${owner.join(' · ')}`);
  if (task.note !== '') {
    for (const line of task.note.split('\n')) {
      const text = line.endsWith('\r') ? line.slice(0, -1) : line;
      lines.push(text === '' ? '    ' : `  ${text}`);
    }
  }
  return lines;
}

/** The whole Board as Markdown, every column in display order, the Parking Lot included. */
export function exportBoardMarkdown(tasks: readonly Task[], now: Date = new Date()): string {
  const lines = ['# Harrowmere Board', '', `Exported ${now.toLocaleString()}`, ''];
  for (const column of boardColumns) {
    lines.push(`## ${column.title}`, '');
    const inColumn = columnTasks(tasks, column.id);
    if (inColumn.length === 0) lines.push('_No tasks_', '');
    for (const task of inColumn) lines.push(...taskLines(task));
  }
  return `${lines.join('\n').trimEnd()}\n`;
}

/** "harrowmere-board-" and today's date in UTC. */
export function boardExportFileName(now: Date = new Date()): string {
  return `harrowmere-board-${now.toISOString().slice(0, 10)}.md`;
}

export const boardExportType = 'text/markdown;charset=utf-8';
