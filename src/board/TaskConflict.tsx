import { taskTextFields, type TaskTextField, type TaskTexts } from '../store/operations/task-texts';

const fieldNames: Record<TaskTextField, string> = { title: 'Title', note: 'Notes', ownerName: 'Owner', ownerEmail: 'Email' };

const box = 'rounded-lg border border-amber-300 bg-amber-50 p-3 text-xs text-amber-900 dark:border-amber-600/60 dark:bg-amber-950/40 dark:text-amber-100';

/** The task's texts changed elsewhere while the user's typed text is held: theirs is shown beside the fields. */
export function TaskConflict({
  theirs,
  onKeepMine,
  onTakeTheirs,
  onKeepBoth,
}: {
  theirs: TaskTexts;
  onKeepMine: () => void;
  onTakeTheirs: () => void;
  onKeepBoth: () => void;
}) {
  return (
    <div role="group" aria-label="This task changed outside Harrowmere." className={box}>
      <p className="font-semibold">This task changed outside Harrowmere.</p>
      <p className="mt-1">
        The fields keep what you typed. The other version reads:
      </p>
      <dl className="mt-2 space-y-1 rounded-md bg-white/70 p-2 dark:bg-slate-900/60" aria-label="Other version">
        {taskTextFields
          .filter((field) => theirs[field] !== '')
          .map((field) => (
            <div key={field} className="flex gap-2">
              <dt className="w-12 shrink-0 text-amber-700 dark:text-amber-300">{fieldNames[field]}</dt>
              <dd className="min-w-0 whitespace-pre-wrap break-words">{theirs[field]}</dd>
            </div>
          ))}
      </dl>
      <div className="mt-3 flex flex-wrap justify-end gap-2">
        <button type="button" className="quiet-button" onClick={onTakeTheirs}>
          Use the other version
        </button>
        <button type="button" className="quiet-button" onClick={onKeepBoth}>
          Keep both as tasks
        </button>
        <button
          type="button"
          className="primary-button px-3 py-1.5 text-xs"
          title="The other version is kept in the recovery folder."
          onClick={onKeepMine}
        >
          Keep my text
        </button>
      </div>
    </div>
  );
}

/** The task is gone from the Board while the user's typed text is held. */
export function TaskRemoved({ onRecreate, onDiscard }: { onRecreate: () => void; onDiscard: () => void }) {
  return (
    <div role="group" aria-label="This task was removed outside Harrowmere." className={box}>
      <p className="font-semibold">This task was removed outside Harrowmere.</p>
      <p className="mt-1">The fields keep what you typed.</p>
      <div className="mt-3 flex flex-wrap justify-end gap-2">
        <button type="button" className="quiet-button" onClick={onDiscard}>
          Discard my text
        </button>
        <button type="button" className="primary-button px-3 py-1.5 text-xs" onClick={onRecreate}>
          Recreate task
        </button>
      </div>
    </div>
  );
}
