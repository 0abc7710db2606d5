import { noteLineHeight, notePageBackgrounds, notePageFontSizeMax, notePageFontSizeMin, skins, type NotePage, type Skin } from '../styles/skins';
import type { OperationResult } from '../store/types';
import { joinClassNames } from '../ui/classNames';
import { reportOutcome } from './outcome';
import { Section, type RunHandler } from './section-layout';
import type { ShowMessage } from './types';

export function AppearanceSection({
  skin,
  busy,
  run,
  show,
  onSetSkin,
}: {
  skin: Skin;
  busy: boolean;
  run: RunHandler;
  show: ShowMessage;
  onSetSkin: (skin: Skin) => Promise<OperationResult>;
}) {
  return (
    <Section title="Appearance">
      <div className="grid grid-cols-2 gap-2 sm:grid-cols-4">
        {skins.map((choice) => {
          const active = choice.id === skin.id;
          return (
            <button
              key={choice.id}
              type="button"
              aria-pressed={active}
              disabled={busy}
              className={joinClassNames('setting-choice flex-col items-stretch disabled:cursor-not-allowed', active && 'setting-choice-active')}
              onClick={() => run(() => reportOutcome(onSetSkin(choice), `${choice.name} selected.`, show))}
            >
              <span className="flex h-6 overflow-hidden rounded-md border border-slate-200 dark:border-slate-700" aria-hidden="true">
                {choice.swatch.map((colour, index) => (
                  <span key={index} className="flex-1" style={{ backgroundColor: colour }} />
                ))}
              </span>
              <span className="text-xs font-medium">{choice.name}</span>
            </button>
          );
        })}
      </div>
    </Section>
  );
}

export function NotePageSection({ notePage, onSetNotePage }: { notePage: NotePage; onSetNotePage: (notePage: NotePage) => void }) {
  return (
    <Section title="Note page">
      <div className="flex flex-wrap gap-2">
        {notePageBackgrounds.map(({ id, label }) => {
          const active = notePage.background === id;
          return (
            <button
              key={id}
              type="button"
              aria-pressed={active}
              className={joinClassNames('setting-choice', active && 'setting-choice-active')}
              onClick={() => onSetNotePage({ ...notePage, background: id })}
            >
              {label}
            </button>
          );
        })}
      </div>
      <label className="block text-xs font-medium text-slate-600 dark:text-slate-300">
        Text size {notePage.fontSize}
        <input
          type="range"
          aria-label="Text size"
          className="mt-2 block w-full accent-blue-600 dark:[color-scheme:dark]"
          min={notePageFontSizeMin}
          max={notePageFontSizeMax}
          step={1}
          value={notePage.fontSize}
          onChange={(event) => onSetNotePage({ ...notePage, fontSize: Number(event.target.value) })}
        />
      </label>
      <p className="text-xs leading-relaxed text-slate-500 dark:text-slate-400">
        One square, line or dot step is exactly one row of text ({noteLineHeight(notePage.fontSize)} px), so every
        new line lands on the grid. Drawings scale with it.
      </p>
    </Section>
  );
}
