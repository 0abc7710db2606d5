import {
  Bold,
  Braces,
  Heading2,
  Italic,
  Link,
  List,
  ListOrdered,
  Quote,
  Redo2,
  SquareCheckBig,
  Undo2,
  type LucideIcon,
} from 'lucide-react';
import type { RefObject } from 'react';
import { applyFormat, type FormatKind } from './markdown';

export interface FormattingToolbarProps {
  textarea: RefObject<HTMLTextAreaElement | null>;
  value: string;
  onChange: (value: string) => void;
  onUndo?: () => void;
  onRedo?: () => void;
}

export const formatButtons: readonly { kind: FormatKind; label: string; icon: LucideIcon }[] = [
  { kind: 'heading', label: 'Heading', icon: Heading2 },
  { kind: 'bold', label: 'Bold', icon: Bold },
  { kind: 'italic', label: 'Italic', icon: Italic },
  { kind: 'link', label: 'Link', icon: Link },
  { kind: 'bullet', label: 'Bullet list', icon: List },
  { kind: 'numbered', label: 'Numbered list', icon: ListOrdered },
  { kind: 'checklist', label: 'Checklist', icon: SquareCheckBig },
  { kind: 'code', label: 'Code', icon: Braces },
  { kind: 'quote', label: 'Quote', icon: Quote },
];

function IconButton({ label, icon: Icon, onClick }: { label: string; icon: LucideIcon; onClick: () => void }) {
  return (
    <button type="button" className="icon-button" title={label} aria-label={label} onClick={onClick}>
      <Icon className="h-4 w-4" aria-hidden="true" />
    </button>
  );
}

export function FormattingToolbar({ textarea, value, onChange, onUndo, onRedo }: FormattingToolbarProps) {
  const format = (kind: FormatKind) => {
    const element = textarea.current;
    const start = element?.selectionStart ?? value.length;
    const end = element?.selectionEnd ?? start;
    const result = applyFormat(value, start, end, kind);
    onChange(result.value);
    // The host renders the new text first; only then does the selection land on it.
    requestAnimationFrame(() => {
      const target = textarea.current;
      if (!target) return;
      target.focus();
      target.setSelectionRange(result.start, result.end);
    });
  };

  return (
    <div className="flex items-center gap-0.5">
      {onUndo && <IconButton label="Undo" icon={Undo2} onClick={onUndo} />}
      {onRedo && <IconButton label="Redo" icon={Redo2} onClick={onRedo} />}
      <span className="mx-1 h-5 w-px shrink-0 bg-slate-200 dark:bg-slate-700" aria-hidden="true" />
      {formatButtons.map(({ kind, label, icon }) => (
        <IconButton key={kind} label={label} icon={icon} onClick={() => format(kind)} />
      ))}
    </div>
  );
}
