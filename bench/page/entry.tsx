// Measurements that run inside the browser, called by run.mjs through window.pageBench.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
// The page's own style sheet: the windowed tree sizes itself by it.
import '../../src/index.css';
import type { FileEntry, NoteFile } from '../../src/records/types';
import { TreeRows } from '../../src/sidebar/FileTree';
import { buildFileTree, compareTreeNames, treeFolderPaths } from '../../src/sidebar/tree';
import { noteTextCacheFor, startContentSearch } from '../../src/sidebar/search';
import { closeForMemory, openForMemory } from './notes-typing';
import { fileBenchmarks } from './registry';
import { remoteRun } from './remote';

function entry(relativePath: string, size = 1, modifiedAtMs = 1): FileEntry {
  const name = relativePath.slice(relativePath.lastIndexOf('/') + 1);
  return { relativePath, name, extension: 'md', size, modifiedAtMs };
}

/** `notes` notes spread over `folders` folders, named so that the order takes real work. */
function workspaceLists(notes: number, folders: number): { files: FileEntry[]; directories: string[] } {
  const directories = Array.from({ length: folders }, (_, index) => `Area ${(index * 7919) % folders}`);
  const files = Array.from({ length: notes }, (_, index) => {
    const folder = directories[index % folders];
    return entry(`${folder}/Week ${(index * 104729) % notes} notes.md`);
  });
  return { files, directories };
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function time(repeat: number, run: () => void): number {
  const samples: number[] = [];
  for (let index = 0; index < repeat; index += 1) {
    const start = performance.now();
    run();
    samples.push(performance.now() - start);
  }
  return median(samples);
}

const noop = () => undefined;

/** Mounting a built tree with every folder open, then unmounting it: render and commit. */
function treeRender(notes: number, folders: number, repeat: number): number {
  const { files, directories } = workspaceLists(notes, folders);
  const tree = buildFileTree(files, directories);
  const expandedPaths = [...treeFolderPaths(tree)];
  const container = document.getElementById('root')!;
  const root = createRoot(container);
  const ms = time(repeat, () => {
    flushSync(() =>
      root.render(
        <TreeRows
          tree={tree}
          expandedPaths={expandedPaths}
          activePath={null}
          onToggle={noop}
          onOpenFile={noop}
          onContextFile={noop}
        />,
      ),
    );
    if (container.querySelectorAll('[role="treeitem"]').length === 0) throw new Error('no rows were drawn');
    flushSync(() => root.render(null));
  });
  root.unmount();
  return ms;
}

/** Building the tree against sorting each folder's names alone with the same collator. */
function treeBuild(notes: number, folders: number, repeat: number): { ours: number; baseline: number } {
  const { files, directories } = workspaceLists(notes, folders);
  const perFolder = new Map<string, string[]>();
  for (const file of files) {
    const slash = file.relativePath.indexOf('/');
    const folder = file.relativePath.slice(0, slash);
    if (!perFolder.has(folder)) perFolder.set(folder, []);
    perFolder.get(folder)!.push(file.name);
  }
  const groups = [[...directories], ...perFolder.values()];
  const ours = time(repeat, () => {
    buildFileTree(files, directories);
  });
  const baseline = time(repeat, () => {
    for (const names of groups) [...names].sort(compareTreeNames);
  });
  return { ours, baseline };
}

/**
 * A first search over `notes` notes, interrupted by a list refresh and by the sidebar being
 * hidden, then a repeat search over unchanged notes. Answers the reads per note and the
 * repeat's time from the run's start.
 */
async function contentSearch(texts: Record<string, string>, query: string) {
  const paths = Object.keys(texts);
  const listing = () => paths.map((path) => entry(path, texts[path].length, 1000));
  const reads = new Map<string, number>();
  const inspect = (path: string): Promise<NoteFile> => {
    reads.set(path, (reads.get(path) ?? 0) + 1);
    const content = texts[path];
    return new Promise((resolve) =>
      setTimeout(() => resolve({ relativePath: path, content, revision: 'r', encoding: 'utf-8', writableAsUtf8: true, modifiedAtMs: 1000 }), 0),
    );
  };
  const identity = `/bench/${Math.random()}`;
  const firstReadsUntil = (count: number) =>
    new Promise<void>((resolve) => {
      const check = () => (reads.size >= count ? resolve() : setTimeout(check, 1));
      check();
    });

  // A refresh hands the sidebar a new list of the same notes; hiding and showing it makes a
  // new sidebar for the same Workspace. Each starts a new run.
  const first = startContentSearch(listing(), query, noteTextCacheFor(identity), inspect);
  await firstReadsUntil(paths.length / 3);
  first.cancel();
  const afterRefresh = startContentSearch(listing(), query, noteTextCacheFor(identity), inspect);
  await firstReadsUntil((paths.length * 2) / 3);
  afterRefresh.cancel();
  const shownAgain = startContentSearch(listing(), query, noteTextCacheFor(identity), inspect);
  const found = await shownAgain.result;
  const mostReads = Math.max(...reads.values());

  const repeats: number[] = [];
  let repeatFound = 0;
  const unchanged = listing();
  for (let index = 0; index < 7; index += 1) {
    const start = performance.now();
    const run = startContentSearch(unchanged, query, noteTextCacheFor(identity), inspect);
    repeatFound = (await run.result)?.size ?? -1;
    repeats.push(performance.now() - start);
  }
  const readsAfter = [...reads.values()].reduce((a, b) => a + b, 0);
  return { mostReads, readNotes: reads.size, found: found?.size ?? -1, repeatFound, repeatMs: median(repeats), readsAfter };
}

declare global {
  interface Window {
    pageBench: {
      treeRender: typeof treeRender;
      treeBuild: typeof treeBuild;
      contentSearch: typeof contentSearch;
      openForMemory: typeof openForMemory;
      closeForMemory: typeof closeForMemory;
    } & typeof fileBenchmarks &
      typeof remoteRun;
  }
}

// The windowed tree sizes itself by this container: a column of a fixed size.
document.getElementById('root')!.style.cssText = 'height: 800px; width: 256px; display: flex; flex-direction: column';

window.pageBench = { treeRender, treeBuild, contentSearch, openForMemory, closeForMemory, ...fileBenchmarks, ...remoteRun };
