import { useEffect, useMemo, useRef, useState } from 'react';
import type { WorkspaceCandidate } from '../records/types';
import type { SettingsStore, ShowMessage } from './types';
import type { WorkspaceFields } from './workspaceHandlers';

/**
 * The Workspace's name as typed and the folder path typed for another Workspace with what was
 * found there: both start again from the store's values whenever those change.
 */
export function useWorkspaceFields(store: SettingsStore, show: ShowMessage) {
  const workspaceName = store.data.workspace.name;
  const [nameDraft, setNameDraft] = useState<string | null>(null);
  useEffect(() => setNameDraft(null), [workspaceName]);

  const statusPath = store.workspaceStatus?.path;
  const statusDefaultPath = store.workspaceStatus?.defaultPath;
  const [typedPath, setTypedPath] = useState(statusPath || statusDefaultPath || '');
  const [inspection, setInspection] = useState<WorkspaceCandidate | null>(null);
  useEffect(() => {
    setTypedPath(statusPath || statusDefaultPath || '');
    setInspection(null);
  }, [statusPath, statusDefaultPath]);

  const activePath = useRef('');
  activePath.current = statusPath || statusDefaultPath || '';
  const fields: WorkspaceFields = useMemo(
    () => ({
      show,
      setInspection,
      setTypedPath,
      resetName: () => setNameDraft(null),
      showActivePath: () => {
        setTypedPath(activePath.current);
        setInspection(null);
      },
    }),
    [show],
  );
  const typePath = (path: string) => {
    setTypedPath(path);
    setInspection(null);
  };
  return { workspaceName, nameField: nameDraft ?? workspaceName, setNameDraft, typedPath, typePath, inspection, fields };
}
