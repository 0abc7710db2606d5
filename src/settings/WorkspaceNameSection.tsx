import { reportOutcome } from './outcome';
import { Section, type RunHandler } from './section-layout';
import type { SettingsStore, ShowMessage } from './types';

export function WorkspaceNameSection({
  store,
  name,
  typed,
  onType,
  busy,
  run,
  show,
}: {
  store: SettingsStore;
  /** The name the Workspace has now, and the one in the field. */
  name: string;
  typed: string;
  onType: (name: string) => void;
  busy: boolean;
  run: RunHandler;
  show: ShowMessage;
}) {
  const trimmed = typed.trim();
  return (
    <Section title="Workspace name">
      <div className="flex gap-2">
        <input
          type="text"
          aria-label="Workspace name"
          className="settings-input"
          maxLength={80}
          value={typed}
          onChange={(event) => onType(event.target.value)}
        />
        <button
          type="button"
          className="primary-button"
          disabled={busy || trimmed === '' || trimmed === name}
          onClick={() => run(() => reportOutcome(store.setWorkspaceName(typed), 'Workspace name saved.', show))}
        >
          Save
        </button>
      </div>
    </Section>
  );
}
