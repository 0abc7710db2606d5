import { useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { FormattingToolbar } from '../editor/FormattingToolbar';
import { InkToolbar } from '../ink/InkToolbar';
import { shallowEqual, useNotes, type NotesCore } from './notes-state';
import { changeBrush, replaceActiveText, stepInk, stepText } from './editing';

/**
 * The formatting toolbar formats the text it was rendered with. It takes the text when a press
 * begins rather than on every keystroke; a press that came without one (a click sent by assistive
 * software) finds the text changed, takes it and is made again, never formatting an older text.
 */
export function FormatBar({ core }: { core: NotesCore }) {
  const current = () => core.state.activeTab()?.content ?? '';
  const [text, setText] = useState(current);
  const pressed = useRef<HTMLButtonElement | null>(null);
  const take = () => setText(current());
  return (
    <div
      className="shrink-0 px-4"
      onPointerDownCapture={take}
      onKeyDownCapture={take}
      onClickCapture={(event) => {
        pressed.current = event.target instanceof Element ? event.target.closest('button') : null;
      }}
    >
      <FormattingToolbar
        textarea={core.textarea}
        value={text}
        onChange={(next) => {
          if (current() === text) {
            replaceActiveText(core, next);
            return;
          }
          const button = pressed.current;
          flushSync(take);
          button?.click();
        }}
        onUndo={() => stepText(core, 'undo')}
        onRedo={() => stepText(core, 'redo')}
      />
    </div>
  );
}

export function InkBar({ core }: { core: NotesCore }) {
  const { brush, drawAnyPointer } = useNotes(core.state, (screen) => ({ brush: screen.brush, drawAnyPointer: screen.drawAnyPointer }), shallowEqual);
  return (
    <div className="shrink-0 px-4">
      <InkToolbar
        brush={brush}
        onBrushChange={(next) => changeBrush(core, next)}
        drawAnyPointer={drawAnyPointer}
        onDrawAnyPointerChange={(on) => core.state.set({ drawAnyPointer: on })}
        onUndo={() => stepInk(core, 'undo')}
        onRedo={() => stepInk(core, 'redo')}
      />
    </div>
  );
}
