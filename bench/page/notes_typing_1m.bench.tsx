import { notesTypingBenchmark } from './notes-typing';

export default notesTypingBenchmark('notes_typing_1m', 1_000_000, 3.0, { keystrokes: 1, steps: 10, rounds: 4 });
