import type { OperationResult } from '../store/types';
import type { ShowMessage } from './types';

/**
 * Command refusals arrive as plain texts and errors raised on the page as error objects; where a
 * handler has a fixed text of its own, only an error object's message replaces it.
 */
export function failureText(failure: unknown, fixed: string): string {
  return failure instanceof Error ? failure.message : fixed;
}

/** For the handlers that show a refusal as it comes. */
export function rejectionText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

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
    show(rejectionText(failure), true);
  }
}

export function plural(count: number, noun: string): string {
  return `${count} ${noun}${count === 1 ? '' : 's'}`;
}
