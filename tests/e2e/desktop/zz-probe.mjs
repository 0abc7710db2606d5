import { launchOnWorkspace, reloadWith } from './harness.mjs';
const program = await launchOnWorkspace({ files: { 'Plan.md': '# Plan\n' }, ready: '[role="treeitem"][title="Plan.md"]' });
const { session, input } = program;
try {
  await reloadWith(session, { 'harrowmere-skin-v1': 'daylight' }, '[role="treeitem"][title="Plan.md"]');
  const c = await input.centre('[role="treeitem"][title="Plan.md"]');
  console.log('centre', c, 'offset', input.offset, 'pointer', input.pointer);
  const x = String(Math.round(c.x + input.offset.x)), y = String(Math.round(c.y + input.offset.y));
  input.xdotool('mousemove', '--window', input.window, '--sync', x, y);
  for (let i = 0; i < 20; i++) { console.log(JSON.stringify(await input.seen())); await new Promise((r) => setTimeout(r, 200)); }
  input.xdotool('mousemove', '--window', input.window, '--sync', String(Number(x) + 3), y);
  for (let i = 0; i < 5; i++) { console.log(JSON.stringify(await input.seen())); await new Promise((r) => setTimeout(r, 200)); }
} finally {
  await program.stop();
}
