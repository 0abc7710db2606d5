import { useEffect, useState } from 'react';
import { CalendarDays } from 'lucide-react';
import type { DailyLayout } from '../records/types';
import { describeDailyLocation } from '../paths/calendar-dates';
import { joinClassNames } from '../ui/classNames';
import { FramedBox, Section, type RunHandler } from './section-layout';
import type { SettingsStore, ShowMessage } from './types';
import { dailyLocationChanged, saveDailyLocation } from './workspaceHandlers';

const layouts: { layout: DailyLayout; label: string }[] = [
  { layout: 'year-month', label: 'YYYY/MM/YYYY-MM-DD.md' },
  { layout: 'flat', label: 'YYYY-MM-DD.md' },
];

interface DailySectionProps {
  store: Pick<SettingsStore, 'dailyConfig' | 'directories' | 'setDailyConfig'>;
  busy: boolean;
  run: RunHandler;
  show: ShowMessage;
}

export function DailySection({ store, busy, run, show }: DailySectionProps) {
  const { dailyConfig, directories } = store;
  const [folder, setFolder] = useState(dailyConfig.folder);
  const [layout, setLayout] = useState<string>(dailyConfig.layout);
  useEffect(() => {
    setFolder(dailyConfig.folder);
    setLayout(dailyConfig.layout);
  }, [dailyConfig.folder, dailyConfig.layout]);

  return (
    <Section title="Daily notes">
      <FramedBox icon={CalendarDays} title="Daily location">
        <p>
          Current: <code className="rounded bg-slate-100 px-1 py-0.5 text-slate-700 dark:bg-slate-800 dark:text-slate-200">{describeDailyLocation(dailyConfig)}</code>.
          Pick any folder inside the Workspace (for a folder of notes kept by another app, its daily-notes folder). Leave
          empty for the Workspace root. Files are never moved when this changes.
        </p>
        <label htmlFor="daily-folder" className="block pt-1 font-medium text-slate-600 dark:text-slate-300">
          Daily folder
        </label>
        <input
          id="daily-folder"
          type="text"
          className="settings-input w-full"
          placeholder="Workspace root"
          list="daily-folder-options"
          spellCheck={false}
          autoComplete="off"
          value={folder}
          onChange={(event) => setFolder(event.target.value)}
        />
        <datalist id="daily-folder-options">
          {directories.map((directory) => (
            <option key={directory} value={directory} />
          ))}
        </datalist>
        <div className="flex flex-wrap items-center gap-2">
          {layouts.map((choice) => (
            <button
              key={choice.layout}
              type="button"
              aria-pressed={layout === choice.layout}
              className={joinClassNames('setting-choice font-mono text-xs', layout === choice.layout && 'setting-choice-active')}
              onClick={() => setLayout(choice.layout)}
            >
              {choice.label}
            </button>
          ))}
          <button
            type="button"
            className="primary-button ml-auto"
            disabled={busy || !dailyLocationChanged(folder, layout, dailyConfig)}
            onClick={() => run(() => saveDailyLocation(store, folder, layout, show))}
          >
            Save
          </button>
        </div>
      </FramedBox>
    </Section>
  );
}
