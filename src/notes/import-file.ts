import { importRejection, looksBinary } from '../paths/note-names';

/** The text of a chosen file, or an Error with the reason it cannot go into a note. */
export async function readImportFile(file: File): Promise<string> {
  const rejection = importRejection(file.name, file.type, file.size);
  if (rejection !== null) throw new Error(rejection);
  const text = await file.text();
  if (looksBinary(text)) throw new Error('This file appears to contain binary data and was rejected.');
  // Reading already drops one byte-order mark; any more would leave the note beginning with an
  // invisible character that can never be saved.
  return text.replace(/^\uFEFF+/, '');
}
