import { clsx, type ClassValue } from 'clsx';
import { twMerge } from 'tailwind-merge';

/** Joins class values like clsx; of two conflicting utilities the later one wins. */
export function joinClassNames(...values: ClassValue[]): string {
  return twMerge(clsx(values));
}
