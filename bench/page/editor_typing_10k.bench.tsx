import { typingBenchmark } from './editor-typing';

export default typingBenchmark('editor_typing_10k', 10_000, 1.5, { keystrokes: 10, steps: 20, rounds: 8 });
