/**
 * A notice of the Notes view above the editor. Its tone is chosen where it is made: a notice
 * that reports something done as asked reads as success, every other one keeps the warning's
 * colours.
 */
export interface ViewNotice {
  text: string;
  tone: 'success' | 'warning';
}

export function warningNotice(text: string): ViewNotice {
  return { text, tone: 'warning' };
}

export function successNotice(text: string): ViewNotice {
  return { text, tone: 'success' };
}
