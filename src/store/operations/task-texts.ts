// The four texts of a Board task that the task detail edits, and the form in which a version of
// them is kept in the recovery folder when no save can take it.
export const taskTextFields = ['title', 'note', 'ownerName', 'ownerEmail'] as const;
export type TaskTextField = (typeof taskTextFields)[number];
export type TaskTexts = Record<TaskTextField, string>;

export function textsOf(task: TaskTexts): TaskTexts {
  return { title: task.title, note: task.note, ownerName: task.ownerName, ownerEmail: task.ownerEmail };
}

export function sameTexts(a: TaskTexts, b: TaskTexts): boolean {
  return taskTextFields.every((field) => a[field] === b[field]);
}

/** What Save writes: each text trimmed. */
export function trimmedTexts(texts: TaskTexts): TaskTexts {
  return { title: texts.title.trim(), note: texts.note.trim(), ownerName: texts.ownerName.trim(), ownerEmail: texts.ownerEmail.trim() };
}

/**
 * The name a kept version goes under in the recovery folder: only a file name is used there,
 * so the title's separators and control characters become dashes.
 */
export function taskRecoveryName(texts: TaskTexts): string {
  const title = texts.title.replace(/[/\\\u0000-\u001f]+/g, '-').trim().slice(0, 80);
  return `Board task ${title === '' ? 'without a title' : title}.md`;
}

/** A version of the task's texts as a small Markdown note, readable without the program. */
export function taskRecoveryText(texts: TaskTexts): string {
  const lines = [`# ${texts.title}`, ''];
  if (texts.note !== '') lines.push(texts.note, '');
  const owner = [texts.ownerName, texts.ownerEmail].filter((part) => part !== '');
  if (owner.length > 0) lines.push(`Owner: ${owner.join(' · ')}`, '');
  return lines.join('\n');
}
