export { useWorkspaceStore } from './useWorkspaceStore';
export { confirmAction } from './confirm';
export type * from './types';
