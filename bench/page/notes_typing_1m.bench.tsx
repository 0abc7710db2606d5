import { notesTypingBenchmark } from './notes-typing';

export default notesTypingBenchmark('notes_typing_1m', 1_000_000, 3.0, { keystrokes: 1, steps: 10, rounds: 4 }, { name: 'typing_1m_webkit', steps: 5, rounds: 4, warmup: 1 });
