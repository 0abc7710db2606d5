/**
 * The revision of a text stored as UTF-8, as the native side gives files: the lowercase
 * hexadecimal SHA-256 of its bytes.
 */
export async function textRevision(text: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0')).join('');
}
