import { importRejection, looksBinary } from '../paths/note-names';

/** The text of a chosen file, or an Error with the reason it cannot go into a note. */
export async function readImportFile(file: File): Promise<string> {
  const rejection = importRejection(file.name, file.type, file.size);
  if (rejection !== null) throw new Error(rejection);
  const text = await file.text();
  if (looksBinary(text)) throw new Error('This file appears to contain binary data and was rejected.');
  return text.startsWith('\uFEFF') ? text.slice(1) : text;
}
