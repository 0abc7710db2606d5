export { adoptShellPathRules, useWorkspaceStore } from './useWorkspaceStore';
export type * from './types';
