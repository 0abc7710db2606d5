export { useWorkspaceStore } from './useWorkspaceStore';
export type * from './types';
