// Measurements that run inside the browser, called by run.mjs through window.pageBench.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
// The page's own style sheet: the windowed tree sizes itself by it.
import '../../src/index.css';
import type { FileEntry } from '../../src/records/types';
import { TreeRows } from '../../src/sidebar/FileTree';
import { buildFileTree, compareTreeNames, treeFolderPaths } from '../../src/sidebar/tree';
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

declare global {
  interface Window {
    pageBench: {
      treeRender: typeof treeRender;
      treeBuild: typeof treeBuild;
      openForMemory: typeof openForMemory;
      closeForMemory: typeof closeForMemory;
    } & typeof fileBenchmarks &
      typeof remoteRun;
  }
}

// The windowed tree sizes itself by this container: a column of a fixed size.
document.getElementById('root')!.style.cssText = 'height: 800px; width: 256px; display: flex; flex-direction: column';

window.pageBench = { treeRender, treeBuild, openForMemory, closeForMemory, ...fileBenchmarks, ...remoteRun };
