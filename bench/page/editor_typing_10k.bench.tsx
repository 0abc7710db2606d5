import { typingBenchmark } from './editor-typing';

// WebKitGTK's figures of a keystroke are taken through the whole Notes view (notes_typing_*).
export default { ...typingBenchmark('editor_typing_10k', 10_000, 1.5, { keystrokes: 10, steps: 20, rounds: 8 }), engines: ['chromium' as const] };
