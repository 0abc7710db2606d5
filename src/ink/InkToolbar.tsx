import { Eraser, Hand, Highlighter, PenLine, Redo2, Undo2, type LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { brushColors, brushSizes, type Brush, type BrushTool } from './document';

export interface InkToolbarProps {
  brush: Brush;
  onBrushChange: (brush: Brush) => void;
  drawAnyPointer: boolean;
  onDrawAnyPointerChange: (on: boolean) => void;
  onUndo: () => void;
  onRedo: () => void;
}

const tools: readonly { tool: BrushTool; label: string; icon: LucideIcon }[] = [
  { tool: 'pen', label: 'Pen', icon: PenLine },
  { tool: 'highlighter', label: 'Highlighter', icon: Highlighter },
  { tool: 'eraser', label: 'Eraser (removes whole strokes)', icon: Eraser },
];

const pressedClass = 'bg-blue-50 text-blue-700 dark:bg-blue-950/50 dark:text-blue-300';

function ToolButton({
  label,
  title = label,
  pressed,
  onClick,
  children,
}: {
  label: string;
  title?: string;
  pressed?: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className={pressed ? `icon-button ${pressedClass}` : 'icon-button'}
      title={title}
      aria-label={label}
      aria-pressed={pressed}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

function Separator() {
  return <span className="mx-1 h-5 w-px shrink-0 bg-slate-200 dark:bg-slate-700" aria-hidden="true" />;
}

export function InkToolbar({ brush, onBrushChange, drawAnyPointer, onDrawAnyPointerChange, onUndo, onRedo }: InkToolbarProps) {
  return (
    <div role="toolbar" aria-label="Drawing tools" className="flex items-center gap-0.5">
      {tools.map(({ tool, label, icon: Icon }) => (
        <ToolButton key={tool} label={label} pressed={brush.tool === tool} onClick={() => onBrushChange({ ...brush, tool })}>
          <Icon className="h-4 w-4" aria-hidden="true" />
        </ToolButton>
      ))}
      <Separator />
      {brushColors.map((color) => (
        <ToolButton
          key={color}
          label={color === 'auto' ? 'Text colour' : `Colour ${color}`}
          title={color === 'auto' ? 'Text colour' : color}
          pressed={brush.color === color}
          // A colour is a request to draw, so it leaves the eraser.
          onClick={() => onBrushChange({ ...brush, color, tool: brush.tool === 'eraser' ? 'pen' : brush.tool })}
        >
          <span
            className={color === 'auto' ? 'h-3.5 w-3.5 rounded-full bg-slate-800 dark:bg-slate-200' : 'h-3.5 w-3.5 rounded-full'}
            style={color === 'auto' ? undefined : { backgroundColor: color }}
            aria-hidden="true"
          />
        </ToolButton>
      ))}
      <Separator />
      {brushSizes.map((size) => (
        <ToolButton
          key={size}
          label={`Stroke width ${size}`}
          pressed={brush.size === size}
          onClick={() => onBrushChange({ ...brush, size })}
        >
          <span
            className="rounded-full bg-current"
            style={{ width: size * 2, height: size * 2 }}
            aria-hidden="true"
          />
        </ToolButton>
      ))}
      <Separator />
      <ToolButton label="Undo drawing" onClick={onUndo}>
        <Undo2 className="h-4 w-4" aria-hidden="true" />
      </ToolButton>
      <ToolButton label="Redo drawing" onClick={onRedo}>
        <Redo2 className="h-4 w-4" aria-hidden="true" />
      </ToolButton>
      <button
        type="button"
        className={
          drawAnyPointer
            ? `quiet-button ml-auto ${pressedClass}`
            : 'quiet-button ml-auto'
        }
        title="Draw with finger or mouse too. Apple Pencil always draws."
        aria-pressed={drawAnyPointer}
        onClick={() => onDrawAnyPointerChange(!drawAnyPointer)}
      >
        <Hand className="h-3.5 w-3.5" aria-hidden="true" />
        {' Finger / mouse'}
      </button>
    </div>
  );
}
