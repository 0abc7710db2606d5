import type { ReactNode } from 'react';

/** A path's folders and its last name, split at its last separator ("/" or "\"). */
export function splitPathTail(path: string): { folders: string; name: string } {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1;
  return { folders: path.slice(0, cut), name: path.slice(cut) };
}

/**
 * A path that wraps only after a separator: a name is never split in two (as at the hyphen of
 * "harrowmere-e2e"). A single name wider than the line still breaks, inside itself, rather than
 * spill out of its box.
 */
export function WrappingPath({ path }: { path: string }) {
  const parts: ReactNode[] = [];
  const pieces = path.match(/[^/\\]*(?:[/\\]|$)/g) ?? [path];
  pieces.forEach((piece, index) => {
    if (piece === '') return;
    parts.push(
      <span key={index} className="inline-block max-w-full break-all">
        {piece}
      </span>,
      <wbr key={`${index}-break`} />,
    );
  });
  return <>{parts}</>;
}

/**
 * A path on one line that, when it is too long, cuts its folders and keeps the name whole; only
 * a name wider than the whole line is cut too.
 */
export function ClippedPath({ path }: { path: string }) {
  const { folders, name } = splitPathTail(path);
  return (
    <span className="flex min-w-0">
      {folders ? <span className="min-w-0 truncate">{folders}</span> : null}
      {/* Never shrunk for the folders' sake; only the line's own width cuts it. */}
      <span className="max-w-full shrink-0 truncate">{name}</span>
    </span>
  );
}
