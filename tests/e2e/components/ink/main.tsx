// The note editor alone, with its props in the test's hands: the test sets them through
// window.inkFixture and reads every reported change back.
import '../../../../src/index.css';
import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import { flushSync } from 'react-dom';
import { NoteEditor } from '../../../../src/editor/NoteEditor';
import { newInkDocument, type Brush, type InkDocument, type InkStroke } from '../../../../src/ink/document';

interface FixtureProps {
  value: string;
  ink: InkDocument | null;
  inkEnabled: boolean;
  brush: Brush;
  drawAnyPointer: boolean;
  fontSize: number;
}

declare global {
  interface Window {
    inkFixture: {
      set: (props: Partial<FixtureProps>) => void;
      changes: InkStroke[][];
      props: () => FixtureProps;
    };
  }
}

let update: (props: Partial<FixtureProps>) => void = () => {};
const changes: InkStroke[][] = [];
let current: FixtureProps = {
  value: 'First line of the note\nSecond line\n',
  ink: newInkDocument(28),
  inkEnabled: true,
  brush: { tool: 'pen', color: 'auto', size: 3 },
  drawAnyPointer: false,
  fontSize: 15,
};

function Fixture() {
  const [props, setProps] = useState(current);
  current = props;
  update = (next) => setProps((previous) => ({ ...previous, ...next }));
  return (
    <NoteEditor
      value={props.value}
      onChange={(value) => update({ value })}
      readOnly={false}
      textareaRef={{ current: null }}
      scrollerRef={{ current: null }}
      onRememberState={() => {}}
      preferences={{ background: 'squares', fontSize: props.fontSize }}
      ink={props.ink}
      inkEnabled={props.inkEnabled}
      brush={props.brush}
      drawAnyPointer={props.drawAnyPointer}
      onInkChange={(strokes) => {
        changes.push(strokes);
        update({ ink: props.ink && { ...props.ink, strokes } });
      }}
      className="flex-1"
    />
  );
}

window.inkFixture = {
  set: (props) => flushSync(() => update(props)),
  changes,
  props: () => current,
};
const container = document.getElementById('root')!;
container.style.cssText = 'height: 100vh; display: flex; flex-direction: column';
createRoot(container).render(<Fixture />);
