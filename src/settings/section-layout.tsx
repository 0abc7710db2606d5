import type { ReactNode } from 'react';
import type { LucideIcon } from 'lucide-react';

/** Runs a handler unless another one is still running. */
export type RunHandler = (work: () => Promise<void>) => void;

export function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="space-y-3 border-t border-slate-100 pt-5 dark:border-slate-800">
      <h3 className="settings-heading">{title}</h3>
      {children}
    </section>
  );
}

export function FramedBox({
  icon: Icon,
  title,
  aside,
  children,
}: {
  icon: LucideIcon;
  title: ReactNode;
  aside?: ReactNode;
  children?: ReactNode;
}) {
  return (
    <div className="rounded-xl border border-slate-200 p-4 dark:border-slate-700">
      <div className="flex items-start gap-3">
        <Icon size={18} className="mt-0.5 shrink-0 text-slate-400" aria-hidden="true" />
        <div className="min-w-0 flex-1 space-y-2">
          <div className="flex flex-wrap items-center gap-2">
            <p className="text-sm font-medium text-slate-800 dark:text-slate-100">{title}</p>
            {aside}
          </div>
          <div className="space-y-2 text-xs leading-relaxed text-slate-500 dark:text-slate-400">{children}</div>
        </div>
      </div>
    </div>
  );
}

export function ActionButton({
  icon: Icon,
  title,
  detail,
  disabled,
  onClick,
}: {
  icon: LucideIcon;
  title: string;
  detail: ReactNode;
  disabled: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      className="settings-action disabled:cursor-not-allowed disabled:opacity-50"
      disabled={disabled}
      onClick={onClick}
    >
      <Icon size={18} className="mt-0.5 shrink-0" aria-hidden="true" />
      <span className="min-w-0">
        <strong>{title}</strong>
        <small>{detail}</small>
      </span>
    </button>
  );
}
