import { notesTypingBenchmark } from './notes-typing';

export default notesTypingBenchmark('notes_typing_10k', 10_000, 1.5, { keystrokes: 10, steps: 30, rounds: 6 }, { name: 'typing_10k_webkit', steps: 10, rounds: 4 });
