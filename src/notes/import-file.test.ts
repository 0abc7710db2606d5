import { describe, expect, it } from 'vitest';

import { readImportFile } from './import-file';

describe('readImportFile', () => {
  it.each([
    ['no mark', 'Plan\n', 'Plan\n'],
    ['one mark', '\uFEFFPlan\n', 'Plan\n'],
    ['three marks', '\uFEFF\uFEFF\uFEFFPlan\n', 'Plan\n'],
    ['a mark inside the text stays', 'Plan \uFEFF\n', 'Plan \uFEFF\n'],
  ])('drops every leading byte-order mark: %s', async (_, content, expected) => {
    const file = new File([content], 'plan.md', { type: 'text/markdown' });
    await expect(readImportFile(file)).resolves.toBe(expected);
  });
});
