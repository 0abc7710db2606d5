import { act, createEvent, fireEvent, render, screen } from '@testing-library/react';
import { createRef } from 'react';
import { newInkDocument, type InkDocument } from '../ink/document';
import { strokeSvgPath } from '../ink/stroke';
import { FormattingToolbar } from './FormattingToolbar';
import { NoteEditor, type NoteEditorProps } from './NoteEditor';

function editorProps(overrides: Partial<NoteEditorProps> = {}): NoteEditorProps {
  return {
    value: 'hello',
    textVersion: 0,
    onChange: vi.fn(),
    readOnly: false,
    textareaRef: createRef<HTMLTextAreaElement>(),
    scrollerRef: createRef<HTMLDivElement>(),
    onRememberState: vi.fn(),
    preferences: { background: 'lines', fontSize: 20 },
    ink: newInkDocument(28),
    inkEnabled: true,
    brush: { tool: 'pen', color: 'auto', size: 3 },
    drawAnyPointer: false,
    onInkChange: vi.fn(),
    ...overrides,
  };
}

function page(container: HTMLElement): HTMLElement {
  return container.querySelector('textarea')!.parentElement!;
}

describe('NoteEditor', () => {
  afterEach(() => {
    delete (document as { execCommand?: unknown }).execCommand;
  });

  it('lays out the page from the preferences with the text over its baseline probe', () => {
    const props = editorProps({ className: 'h-full' });
    const { container } = render(<NoteEditor {...props} />);
    const element = page(container);
    expect(element.style.getPropertyValue('--note-font')).toBe('20px');
    expect(element.style.getPropertyValue('--note-line')).toBe('38px');
    expect(element.style.backgroundSize).toBe('100% 38px');
    expect(element.style.minHeight).toBe(`${12 * 38}px`);
    const probes = element.querySelectorAll('.note-mirror');
    expect(probes).toHaveLength(1);
    expect(probes[0].textContent).toBe('x');
    expect(screen.getByRole<HTMLTextAreaElement>('textbox').value).toBe('hello');
    expect(props.textareaRef).toHaveProperty('current', container.querySelector('textarea.note-text.note-input'));
    expect(props.scrollerRef).toHaveProperty('current', element.parentElement);
    expect(element.parentElement!.className).toContain('h-full');
    expect(screen.getByRole('textbox').getAttribute('spellcheck')).toBe('true');
  });

  it.each([
    [true, true, true, true],
    [true, false, true, false],
    [false, true, true, false],
    [true, true, false, false],
  ])('with drawing enabled %s, finger or mouse %s and a document %s, the page draws: %s', (inkEnabled, drawAnyPointer, hasInk, drawing) => {
    const ink = hasInk ? newInkDocument(28) : null;
    const { container } = render(<NoteEditor {...editorProps({ inkEnabled, drawAnyPointer, ink })} />);
    expect(page(container).classList.contains('note-drawing')).toBe(drawing);
  });

  it.each([
    ['no drawing', false, false, null],
    ['an empty drawing, pen only', false, false, []],
    ['an empty drawing in the drawing mode', true, true, []],
    ['saved strokes', true, false, [{ id: 'a', tool: 'pen' as const, color: 'auto', size: 3, points: [10, 20, 0.5] }]],
  ])('with %s, the ink layers are composited apart from the page: %s', (_case, composited, drawAnyPointer, strokes) => {
    const ink = strokes === null ? null : { ...newInkDocument(28), strokes };
    const { container } = render(<NoteEditor {...editorProps({ drawAnyPointer, ink })} />);
    const layers = [...container.querySelectorAll('svg[data-ink]')];
    expect(layers).toHaveLength(2);
    for (const layer of layers) expect(layer.classList.contains('will-change-transform')).toBe(composited);
  });

  it('keeps twelve lines below the lowest stroke, at the current text size', () => {
    const ink: InkDocument = {
      ...newInkDocument(28),
      strokes: [{ id: 'a', tool: 'pen', color: 'auto', size: 3, points: [10, 560, 0.5] }],
    };
    const { container } = render(<NoteEditor {...editorProps({ ink })} />);
    // 560 ink units at 38/28 are 760 px, then twelve lines of 38 px.
    expect(page(container).style.minHeight).toBe(`${760 + 12 * 38}px`);
    expect(container.querySelectorAll('svg path[d^="M"]')).toHaveLength(1);
  });

  it('draws the strokes near what the scroller shows, and others as it scrolls to them', async () => {
    const view = vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(600);
    try {
      const at = (id: string, y: number) => ({ id, tool: 'pen' as const, color: 'auto', size: 3, points: [10, y, 0.5, 40, y + 5, 0.5] });
      // Text size 20 draws ink units of 28 at 38/28.
      const ink: InkDocument = { ...newInkDocument(28), strokes: [at('top', 100), at('far', 5000)] };
      const { container } = render(<NoteEditor {...editorProps({ ink })} />);
      const drawn = () => [...container.querySelectorAll('svg[data-ink="saved"] path')].map((path) => path.getAttribute('d'));
      const [top] = drawn();
      expect(drawn()).toHaveLength(1);
      const scroller = page(container).parentElement!;
      scroller.scrollTop = (5000 * 38) / 28 - 300;
      fireEvent.scroll(scroller);
      await act(() => new Promise<void>((done) => requestAnimationFrame(() => done())));
      expect(drawn()).toHaveLength(1);
      expect(drawn()[0]).not.toBe(top);
    } finally {
      view.mockRestore();
    }
  });

  it('draws the strokes in view first when many wait for their outlines, then the rest near it a task at a time', async () => {
    const view = vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(600);
    try {
      const at = (id: string, y: number) => ({ id, tool: 'pen' as const, color: 'auto', size: 3, points: [10, y, 0.5, 40, y + 5, 0.5] });
      // 600 px at 38/28 show ink units 0 to 442; the band reaches one screen further, to 884.
      const shown = Array.from({ length: 150 }, (_, i) => at(`shown${i}`, 100 + i));
      const below = Array.from({ length: 150 }, (_, i) => at(`below${i}`, 700 + i));
      const ink: InkDocument = { ...newInkDocument(28), strokes: [...below, ...shown, at('far', 5000)] };
      const { container } = render(<NoteEditor {...editorProps({ ink })} />);
      const drawn = () => container.querySelectorAll('svg[data-ink="saved"] path').length;
      expect(drawn()).toBe(150);
      await vi.waitFor(() => expect(drawn()).toBe(300));
      // The order stays the document's: the strokes below came first and lie under the others.
      expect(container.querySelector('svg[data-ink="saved"] path')!.getAttribute('d')).toBe(strokeSvgPath(below[0].points, 'pen', 3, false));
    } finally {
      view.mockRestore();
    }
  });

  it('reports edits, and remembers state on scroll, selection and blur', () => {
    const props = editorProps();
    const { container } = render(<NoteEditor {...props} />);
    const textarea = screen.getByRole('textbox');
    fireEvent.change(textarea, { target: { value: 'hello!' } });
    expect(props.onChange).toHaveBeenCalledWith('hello!');
    fireEvent.scroll(page(container).parentElement!);
    fireEvent.select(textarea);
    fireEvent.blur(textarea);
    expect(props.onRememberState).toHaveBeenCalledTimes(3);
  });

  it.each([
    ['at the start of the note', 'abc', 0, 0, '\uFEFFhello ', 'hello abc', 6],
    ['in the middle', 'abc', 1, 1, '\uFEFFx', 'axbc', 2],
    ['over a selection, several marks', 'abc', 0, 2, '\uFEFF\uFEFFz', 'zc', 1],
    ['only the mark', 'abc', 1, 1, '\uFEFF', null, 1],
    ['only the mark, over a selection', 'abc', 1, 3, '\uFEFF', 'a', 1],
  ])('drops the leading U+FEFF of text pasted %s', (_where, value, start, end, pasted, expected, caret) => {
    // jsdom has no editing commands: the browser's insertion is asked for, then done by hand.
    const execCommand = vi.fn(() => false);
    document.execCommand = execCommand;
    const props = editorProps({ value });
    render(<NoteEditor {...props} />);
    const textarea = screen.getByRole<HTMLTextAreaElement>('textbox');
    textarea.setSelectionRange(start, end);
    const pasteEvent = createEvent.paste(textarea, { clipboardData: { getData: () => pasted } });
    fireEvent(textarea, pasteEvent);
    expect(pasteEvent.defaultPrevented).toBe(true);
    if (expected !== null) expect(execCommand).toHaveBeenCalledWith('insertText', false, pasted.replace(/^\uFEFF+/, ''));
    if (expected === null) expect(props.onChange).not.toHaveBeenCalled();
    else expect(props.onChange).toHaveBeenCalledWith(expected);
    expect(textarea.value).toBe(expected ?? value);
    expect([textarea.selectionStart, textarea.selectionEnd]).toEqual([caret, caret]);
  });

  it('leaves other pastes, and pastes into a read-only note, to the browser', () => {
    const { rerender } = render(<NoteEditor {...editorProps()} />);
    const textarea = screen.getByRole('textbox');
    const plain = createEvent.paste(textarea, { clipboardData: { getData: () => 'x\uFEFF' } });
    fireEvent(textarea, plain);
    expect(plain.defaultPrevented).toBe(false);
    rerender(<NoteEditor {...editorProps({ readOnly: true })} />);
    const marked = createEvent.paste(textarea, { clipboardData: { getData: () => '\uFEFFx' } });
    fireEvent(textarea, marked);
    expect(marked.defaultPrevented).toBe(false);
  });

  it('takes the text as it is typed, and shows values from outside', () => {
    const props = editorProps({ value: 'one\ntwo' });
    const { rerender } = render(<NoteEditor {...props} />);
    const textarea = screen.getByRole<HTMLTextAreaElement>('textbox');
    expect(textarea.value).toBe('one\ntwo');
    // The host has not taken the edit yet: the text area keeps it, and its own value coming back
    // from the host leaves the caret alone.
    fireEvent.change(textarea, { target: { value: 'one\ntwo!' } });
    expect(props.onChange).toHaveBeenCalledWith('one\ntwo!');
    textarea.setSelectionRange(3, 3);
    rerender(<NoteEditor {...props} value={'one\ntwo!'} />);
    expect(textarea.selectionStart).toBe(3);
    rerender(<NoteEditor {...props} value="new" textVersion={1} />);
    expect(textarea.value).toBe('new');
    // The text lives in the value alone, not also as the element's default text.
    expect(textarea.childNodes).toHaveLength(0);
  });

  it('never writes a value behind the text area over typed keys, and hands those keys to the host', () => {
    const onChange = vi.fn();
    const props = editorProps({ value: 'q05 q0', onChange });
    const { rerender } = render(<NoteEditor {...props} />);
    const textarea = screen.getByRole<HTMLTextAreaElement>('textbox');
    fireEvent.change(textarea, { target: { value: 'q05 q06' } });
    onChange.mockClear();
    // A render of the host one key behind.
    rerender(<NoteEditor {...props} value="q05 q0" />);
    expect(textarea.value).toBe('q05 q06');
    expect(onChange).toHaveBeenCalledWith('q05 q06');
    // A text the host sets itself (an undo, a text from outside) replaces it.
    rerender(<NoteEditor {...props} value="q05" textVersion={1} />);
    expect(textarea.value).toBe('q05');
  });

  it.each([
    ['with the dropped text selected', true],
    ['with only the caret after it', false],
  ])('cleans dropped text of its leading marks as pasted text, %s', (_name, selected) => {
    const onChange = vi.fn();
    render(<NoteEditor {...editorProps({ value: 'ab', onChange })} />);
    const textarea = screen.getByRole<HTMLTextAreaElement>('textbox');
    textarea.value = 'a\uFEFF\uFEFFxy\uFEFFb';
    if (selected) textarea.setSelectionRange(1, 6);
    else textarea.setSelectionRange(6, 6);
    fireEvent(textarea, new InputEvent('input', { bubbles: true, inputType: 'insertFromDrop', data: null }));
    expect(textarea.value).toBe('axy\uFEFFb');
    expect(onChange).toHaveBeenLastCalledWith('axy\uFEFFb');
  });

  describe('the page height, from the text area whose content reaches six lines below it', () => {
    // Stands in for the engine's layout: the content is the text's lines with the text area's
    // padding (a line above, eighteen below); a box taller than that is its scroll height.
    function layOut(textarea: HTMLTextAreaElement, box: () => number) {
      const content = () => (1 + textarea.value.split('\n').length + 18) * 38;
      const client = () => (textarea.style.height === '0px' ? 19 * 38 : box());
      Object.defineProperty(textarea, 'clientHeight', { get: client });
      Object.defineProperty(textarea, 'scrollHeight', { get: () => Math.max(content(), client()) });
    }
    const type = async (textarea: HTMLTextAreaElement, value: string) => {
      fireEvent.change(textarea, { target: { value } });
      // Measured in the next frame, once for a run of keys.
      await act(() => new Promise<void>((done) => requestAnimationFrame(() => done())));
    };
    const lines = (count: number) => Array.from({ length: count }, () => 'x').join('\n');

    it('follows lines typed and removed, and a text from outside before it paints', async () => {
      const props = editorProps({ value: '' });
      const { container, rerender } = render(<NoteEditor {...props} />);
      const textarea = screen.getByRole<HTMLTextAreaElement>('textbox');
      const minHeight = () => page(container).style.minHeight;
      layOut(textarea, () => parseFloat(minHeight()));
      await type(textarea, lines(30));
      // The text's lines with one line above and twelve below.
      expect(minHeight()).toBe(`${(1 + 30 + 12) * 38}px`);
      await type(textarea, lines(28));
      expect(minHeight()).toBe(`${(1 + 28 + 12) * 38}px`);
      rerender(<NoteEditor {...props} value={lines(40)} textVersion={1} />);
      expect(minHeight()).toBe(`${(1 + 40 + 12) * 38}px`);
      // More lines gone at once than the content reaches below the page: it is looked at once
      // more without its box.
      await type(textarea, lines(2));
      expect(minHeight()).toBe(`${(1 + 2 + 12) * 38}px`);
      expect(textarea.style.height).toBe('');
    });

    it('keeps a page that stands taller for another reason as it is', async () => {
      const { container } = render(<NoteEditor {...editorProps({ value: 'short' })} />);
      const textarea = screen.getByRole<HTMLTextAreaElement>('textbox');
      let looks = 0;
      const box = () => {
        looks += textarea.style.height === '0px' ? 1 : 0;
        return 2000;
      };
      layOut(textarea, box);
      await type(textarea, lines(3));
      expect(looks).toBe(0);
      expect(page(container).style.minHeight).toBe(`${12 * 38}px`);
    });
  });

  it('refuses edits when read-only', () => {
    render(<NoteEditor {...editorProps({ readOnly: true })} />);
    expect(screen.getByRole('textbox')).toHaveProperty('readOnly', true);
  });
});

describe('FormattingToolbar', () => {
  it('shows undo and redo only when given, then the nine formats', () => {
    const textarea = createRef<HTMLTextAreaElement>();
    const { rerender } = render(<FormattingToolbar textarea={textarea} value="" onChange={vi.fn()} />);
    const labels = () => screen.getAllByRole('button').map((button) => button.getAttribute('aria-label'));
    expect(labels()).toEqual([
      'Heading', 'Bold', 'Italic', 'Link', 'Bullet list', 'Numbered list', 'Checklist', 'Code', 'Quote',
    ]);
    rerender(<FormattingToolbar textarea={textarea} value="" onChange={vi.fn()} onUndo={vi.fn()} onRedo={vi.fn()} />);
    expect(labels().slice(0, 3)).toEqual(['Undo', 'Redo', 'Heading']);
    for (const button of screen.getAllByRole('button')) {
      expect(button).toHaveProperty('type', 'button');
      expect(button.title).toBe(button.getAttribute('aria-label'));
    }
  });

  it('formats the selection and selects the result on the next frame', () => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame'] });
    try {
      const textarea = createRef<HTMLTextAreaElement>();
      const onChange = vi.fn();
      function Host({ value }: { value: string }) {
        return (
          <>
            <textarea ref={textarea} defaultValue={value} />
            <FormattingToolbar textarea={textarea} value={value} onChange={onChange} />
          </>
        );
      }
      render(<Host value="say hi now" />);
      textarea.current!.setSelectionRange(4, 6);
      fireEvent.click(screen.getByRole('button', { name: 'Bold' }));
      expect(onChange).toHaveBeenCalledWith('say **hi** now');
      textarea.current!.value = 'say **hi** now';
      textarea.current!.setSelectionRange(0, 0);
      act(() => {
        vi.advanceTimersToNextFrame();
      });
      expect(document.activeElement).toBe(textarea.current);
      expect([textarea.current!.selectionStart, textarea.current!.selectionEnd]).toEqual([6, 8]);
    } finally {
      vi.useRealTimers();
    }
  });
});
