/** A short identifier, unique enough for Board tasks made on one device. */
export function createId(): string {
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 8)}`;
}
