/**
 * The notices that report something done as asked. They read as success; every other notice
 * of the view is a warning or a refusal and keeps the warning's colours.
 */
const successNotices: readonly RegExp[] = [
  /^Note renamed\.$/,
  /^Current version saved as .+\.$/s,
  /^Note moved to recovery: /,
  / replaced the current note\.$/,
  /^Previous note content restored\.$/,
];

export function isSuccessNotice(text: string): boolean {
  return successNotices.some((pattern) => pattern.test(text));
}
