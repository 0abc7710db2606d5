import { useRef } from 'react';
import { Archive, Download, Upload } from 'lucide-react';
import type { MergeRule } from '../backup/backup';
import { plural } from './outcome';
import {
  downloadBackup,
  importBackupFile,
  resolveBackupMerge,
  type BackupChooserMode,
  type BackupContext,
} from './backupHandlers';
import { ActionButton, Section, type RunHandler } from './section-layout';
import type { PendingBackupMerge } from './types';

const rules: { rule: MergeRule; label: string }[] = [
  { rule: 'current', label: 'Keep current versions' },
  { rule: 'backup', label: 'Use backup versions' },
  { rule: 'both', label: 'Keep both' },
];

export function ConflictPanel({
  pending,
  busy,
  context,
  run,
  onCancel,
}: {
  pending: PendingBackupMerge;
  busy: boolean;
  context: BackupContext;
  run: RunHandler;
  onCancel: () => void;
}) {
  const { count, noteDates, taskIds } = pending.conflicts;
  const keptAs = context.ops.backupRestore.keepsReplacedAs('merge', context.now());
  return (
    <div className="mt-4 rounded-xl border border-amber-200 bg-amber-50 p-4 text-amber-900 dark:border-amber-900/60 dark:bg-amber-950/40 dark:text-amber-200">
      <p className="text-sm font-semibold">{plural(count, 'merge conflict')} found</p>
      <p className="mt-1 text-xs leading-relaxed">
        {plural(noteDates.length, 'note/file conflict')} and {plural(taskIds.length, 'Board conflict')}. Choose one rule
        for every conflict; non-conflicting backup items will still be imported.
        {keptAs === null ? null : ` "Use backup versions" first downloads a backup of the current data as ${keptAs}.`}
      </p>
      <div className="mt-3 flex flex-wrap items-center gap-2">
        {rules.map(({ rule, label }) => (
          <button
            key={rule}
            type="button"
            className="quiet-button disabled:cursor-not-allowed disabled:opacity-50"
            disabled={busy}
            onClick={() => run(() => resolveBackupMerge(context, pending, rule))}
          >
            {label}
          </button>
        ))}
        <button
          type="button"
          className="ml-auto text-xs font-medium underline-offset-2 hover:underline disabled:cursor-not-allowed disabled:opacity-50"
          disabled={busy}
          onClick={onCancel}
        >
          Cancel merge
        </button>
      </div>
    </div>
  );
}

export function BackupSection({ busy, run, context }: { busy: boolean; run: RunHandler; context: BackupContext }) {
  const input = useRef<HTMLInputElement>(null);
  const mode = useRef<BackupChooserMode>('merge');
  const choose = (next: BackupChooserMode) => {
    mode.current = next;
    input.current?.click();
  };

  return (
    <Section title="Backup and restore">
      <p className="text-xs leading-relaxed text-slate-500 dark:text-slate-400">
        A full JSON backup includes Daily notes, regular notes, Areas, Templates, Workspace settings, theme, and Board
        tasks. Copying the entire Workspace folder remains the simplest complete local backup.
      </p>
      <div className="grid gap-2 sm:grid-cols-3">
        <ActionButton
          icon={Download}
          title="Download backup"
          detail="Download JSON"
          disabled={busy}
          onClick={() => run(() => downloadBackup(context))}
        />
        <ActionButton icon={Upload} title="Merge backup" detail="Choose when conflicts occur" disabled={busy} onClick={() => choose('merge')} />
        <ActionButton
          icon={Archive}
          title="Replace from backup"
          detail="Confirmation required"
          disabled={busy}
          onClick={() => choose('replace')}
        />
      </div>
      <input
        ref={input}
        type="file"
        accept=".json,application/json"
        className="hidden"
        data-testid="backup-file-input"
        onChange={(event) => {
          const file = event.target.files?.[0];
          // Emptied at once, so choosing the same file again still reports a change.
          event.target.value = '';
          if (file) {
            const chosenMode = mode.current;
            run(() => importBackupFile(context, file, chosenMode));
          }
        }}
      />
    </Section>
  );
}
