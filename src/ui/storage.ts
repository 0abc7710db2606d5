// View preferences are a convenience: a browser that refuses local storage (private mode, a
// full quota) must not stop the page, so these never throw.

export function readStoredValue(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStoredValue(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // The preference lasts for this session only.
  }
}
