import { errorText } from '../records/refusal';
import type { OperationResult } from '../store/types';
import type { ShowMessage } from './types';

export function showOutcome(result: OperationResult, success: string, show: ShowMessage): void {
  if (result.ok) show(success);
  else show(result.error, true);
}

export async function reportOutcome(
  operation: Promise<OperationResult>,
  success: string,
  show: ShowMessage,
): Promise<void> {
  try {
    showOutcome(await operation, success, show);
  } catch (failure) {
    show(errorText(failure), true);
  }
}

export function plural(count: number, noun: string): string {
  return `${count} ${noun}${count === 1 ? '' : 's'}`;
}
