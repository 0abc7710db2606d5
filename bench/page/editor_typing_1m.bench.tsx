import { typingBenchmark } from './editor-typing';

// WebKitGTK's figures of a keystroke are taken through the whole Notes view (notes_typing_*).
export default { ...typingBenchmark('editor_typing_1m', 1_000_000, 3.0, { keystrokes: 1, steps: 10, rounds: 4 }), engines: ['chromium' as const] };
