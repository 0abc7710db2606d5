// What the benchmarks of the real program share: a display of their own, and the memory of the
// program's processes.
import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';

/**
 * Runs this script again under `xvfb-run -a` unless it already has a display of its own, and
 * ends with it: keys typed with xdotool go to whatever has the focus there, and other runs (the
 * other engine's, a test) may share the caller's display. -noreset: the server would start over
 * whenever the program it ran ended, and refuse the next program meanwhile.
 */
export function onOwnDisplay() {
  if (process.env.HARROWMERE_OWN_DISPLAY) return;
  const again = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1600x1000x24 -noreset', process.execPath, ...process.argv.slice(1)], {
    stdio: 'inherit',
    env: { ...process.env, HARROWMERE_OWN_DISPLAY: '1' },
  });
  process.exit(again.status ?? 1);
}

/** The process `root` and every process below it (the web and network processes too). */
export function processTree(root) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone
    }
  }
  const tree = new Set([root]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, parent] of parents) if (tree.has(parent) && !tree.has(pid)) grew = tree.add(pid) !== null;
  }
  return [...tree];
}

/** The sum of a number read from each process of the tree below `root` (gone ones count 0). */
function sumOverTree(root, read) {
  let sum = 0;
  for (const pid of processTree(root)) {
    try {
      sum += read(pid);
    } catch {
      // gone
    }
  }
  return sum;
}

/** Resident memory of the process `root` and every process below it, in MB. */
export function memoryMb(root) {
  return sumOverTree(root, (pid) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0)) / 1024;
}

/**
 * Anonymous proportional memory of the tree below `root`, in MB: what the processes hold of
 * their own (heaps, the engine's caches), with pages shared between them counted once.
 */
export function anonPssMb(root) {
  return sumOverTree(root, (pid) => Number(/Pss_Anon:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0)) / 1024;
}

/** User and system CPU time used so far by the processes of the tree below `root`, in seconds. */
export function cpuSeconds(root) {
  return sumOverTree(root, (pid) => {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    // utime and stime, in clock ticks of 1/100 s.
    return (Number(fields[11]) + Number(fields[12])) / 100;
  });
}

/**
 * Proportional set size of `pids` in MB: { total, own, byName }. `own` counts only the pages no
 * file backs (the heaps, the script engine's, the shared memory between the processes): what
 * the program's own work adds. The pages of shared libraries count in `total` too, but their
 * share moves whenever another program on the machine maps or drops the same library.
 * `byName` sums `own` for each process name (the program, its web process, its network
 * process). Pages the processes share with each other or with anything else count once in all.
 */
export function pssMb(pids) {
  const byName = {};
  let total = 0;
  let own = 0;
  const field = (text, name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(text)?.[1] ?? 0) / 1024;
  for (const pid of pids) {
    try {
      const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const mb = field(rollup, 'Pss_Anon') + field(rollup, 'Pss_Shmem');
      byName[name] = (byName[name] ?? 0) + mb;
      own += mb;
      total += field(rollup, 'Pss');
    } catch {
      // gone
    }
  }
  return { total, own, byName };
}

// From the click on `arguments[0]` in the tree until `done` holds for the open tab, a frame has
// been painted and a task after it has run.
export const timeOpening = (done) => `
  const mark = { start: 0, end: 0 };
  window.__openMark = mark;
  const item = document.querySelector('[role="treeitem"][title="' + arguments[0] + '"]');
  item.addEventListener('click', () => {
    mark.start = performance.now();
    const check = () => {
      if (!(${done})) return requestAnimationFrame(check);
      requestAnimationFrame(() => setTimeout(() => (mark.end = performance.now())));
    };
    requestAnimationFrame(check);
  }, { capture: true, once: true });`;
// The open note shows all `arguments[1]` characters of its text.
export const textShown = `document.querySelector('textarea.note-input')?.value.length === arguments[1]`;
