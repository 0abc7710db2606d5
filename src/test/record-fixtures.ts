// Shared by the page's tests only.
import type { Task, WorkspaceData } from '../records/types';
import { defaultWorkspaceData } from '../records/validators';

export function task(id: string, extra: Partial<Task> = {}): Task {
  return {
    id,
    title: `Task ${id}`,
    note: '',
    ownerName: '',
    ownerEmail: '',
    status: 'todo',
    column: 'col_todo',
    sortOrder: 1,
    createdAt: 1,
    updatedAt: 1,
    ...extra,
  };
}

export function workspace(extra: Partial<WorkspaceData> = {}, now = new Date('2024-03-01T09:30:00.000Z')): WorkspaceData {
  return { ...defaultWorkspaceData(now), ...extra };
}
