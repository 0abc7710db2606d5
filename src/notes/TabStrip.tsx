import { FilePlus2, X } from 'lucide-react';
import { memo, useCallback, useLayoutEffect, useRef, type WheelEvent } from 'react';
import { joinClassNames as cn } from '../ui/classNames';
import { setActiveTab, useNotes, type NotesCore, type NotesScreen } from './notes-state';
import { focusEditorSoon } from './focus';
import { closeTab, newDraft } from './opening';
import { isDirty } from './tabs';
import { tabTitle } from './titles';

interface TabMark {
  path: string;
  title: string;
  label: string;
  tooltip: string;
  active: boolean;
}

function tabMarks({ tabs, activePath, today }: NotesScreen): TabMark[] {
  return tabs.map((tab, index) => {
    const title = tabTitle(tab, index, tabs, today);
    return {
      path: tab.path,
      title,
      label: `${title}${isDirty(tab) ? ' •' : ''}${tab.conflict ? ' !' : ''}`,
      tooltip: tab.untitled ? 'Untitled draft' : tab.path,
      active: tab.path === activePath,
    };
  });
}

function sameMarks(a: TabMark[], b: TabMark[]): boolean {
  return (
    a.length === b.length &&
    a.every((mark, i) => mark.path === b[i].path && mark.label === b[i].label && mark.active === b[i].active && mark.tooltip === b[i].tooltip)
  );
}

/** Scrolls the strip the least that shows the whole tab (its left end first when it is wider). */
export function revealTab(strip: HTMLElement, tab: HTMLElement) {
  const left = tab.offsetLeft - strip.offsetLeft;
  const right = left + tab.offsetWidth;
  if (left < strip.scrollLeft) strip.scrollLeft = left;
  else if (right > strip.scrollLeft + strip.clientWidth) strip.scrollLeft = Math.min(left, right - strip.clientWidth);
}

/** Renders again only when a title or mark changes: the first keystroke in a clean note, not the next. */
export const TabStrip = memo(function TabStrip({ core, sidebarHidden }: { core: NotesCore; sidebarHidden: boolean }) {
  const marks = useNotes(core.state, tabMarks, sameMarks);
  const onNew = useCallback(() => {
    newDraft(core);
    focusEditorSoon(core);
  }, [core]);
  const strip = useRef<HTMLDivElement>(null);
  const activePath = marks.find((mark) => mark.active)?.path ?? null;
  // The active tab is always in sight, however many tabs are open.
  useLayoutEffect(() => {
    const element = strip.current;
    const active = element?.querySelector<HTMLElement>('[data-active-tab]');
    if (element && active) revealTab(element, active);
  }, [activePath, marks.length]);
  // A wheel turned over the strip scrolls it sideways; it has no scroll bar to drag, since a bar
  // would lie across the labels.
  const onWheel = useCallback((event: WheelEvent<HTMLDivElement>) => {
    if (event.deltaX === 0 && event.deltaY !== 0) event.currentTarget.scrollLeft += event.deltaY;
  }, []);
  return (
    <div className={cn('flex h-11 shrink-0 items-end gap-1 border-b bg-slate-50 px-2 dark:bg-slate-950', sidebarHidden && 'pl-12')}>
      <button type="button" className="icon-button mb-1.5 shrink-0" title="New blank note tab" aria-label="New blank note tab" onClick={onNew}>
        <FilePlus2 size={16} aria-hidden="true" />
      </button>
      <div ref={strip} role="tablist" aria-label="Open documents" className="tab-strip flex h-full min-w-0 flex-1 items-end gap-1" onWheel={onWheel}>
        {marks.length === 0 ? (
          <span className="mb-3 text-xs text-slate-400">Open documents appear as tabs</span>
        ) : (
          marks.map((mark) => (
            <div
              key={mark.path}
              data-active-tab={mark.active ? '' : undefined}
              className={cn(
                'group flex h-9 min-w-[120px] max-w-[220px] items-center gap-1 rounded-t-lg border border-b-0 px-3 text-xs',
                mark.active
                  ? 'relative top-px bg-white text-slate-800 shadow-sm dark:bg-slate-900 dark:text-slate-100'
                  : 'border-transparent text-slate-500 hover:bg-slate-100 dark:text-slate-400 dark:hover:bg-slate-900',
              )}
            >
              <button
                type="button"
                role="tab"
                aria-selected={mark.active}
                title={mark.tooltip}
                className="min-w-0 flex-1 truncate text-left"
                onClick={() => setActiveTab(core, mark.path)}
              >
                {mark.label}
              </button>
              <button
                type="button"
                title="Close tab"
                aria-label={`Close ${mark.title}`}
                className="rounded p-0.5 text-slate-400 hover:bg-slate-200 hover:text-slate-700 dark:hover:bg-slate-800"
                onClick={() => void closeTab(core, mark.path)}
              >
                <X size={12} aria-hidden="true" />
              </button>
            </div>
          ))
        )}
      </div>
    </div>
  );
});
