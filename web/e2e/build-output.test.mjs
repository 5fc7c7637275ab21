// The built files have the structure the shell and the pages rely on: one
// entry with the framework and the shared pieces, each window's view and
// every page loaded on demand (so a small window parses no other window's
// code), the fixed /index.html and logo paths.
import assert from 'node:assert/strict';
import { access, readFile, readdir } from 'node:fs/promises';
import { join } from 'node:path';
import { test } from 'node:test';

const dist = process.env.VELMARIN_WEB_DIST;
const source = new URL('../src/', import.meta.url);

async function manifest() {
  assert.ok(dist, 'VELMARIN_WEB_DIST is not set: run the tests through ctest');
  return JSON.parse(await readFile(join(dist, '.vite', 'manifest.json'), 'utf8'));
}

async function existing(pattern, folder) {
  const found = [];
  for (const view of await readdir(new URL('views/', source))) {
    for (const file of await readdir(new URL(`views/${view}/`, source)).catch(() => [])) {
      if (pattern.test(file) && (folder === undefined || folder(view))) found.push(`src/views/${view}/${file}`);
    }
  }
  return found;
}

// The keys of the chunks `keys` import statically, themselves included.
function staticClosure(chunks, keys, seen = new Set()) {
  for (const key of keys) {
    if (seen.has(key) || chunks[key] === undefined) continue;
    seen.add(key);
    staticClosure(chunks, chunks[key].imports ?? [], seen);
  }
  return seen;
}

test('the entry, one module per window view and one per page', async () => {
  const chunks = await manifest();
  const entry = chunks['index.html'];
  assert.equal(entry?.isEntry, true);
  assert.equal(entry.css?.length, 1, 'one main style sheet');

  const main = chunks['src/views/main/MainApp.tsx'];
  assert.equal(main?.isDynamicEntry, true, 'the main window loads on demand');
  assert.ok(!(entry.imports ?? []).includes('src/views/main/MainApp.tsx'));

  for (const page of await existing(/Page\.tsx$/)) {
    assert.equal(chunks[page]?.isDynamicEntry, true, `${page} is its own module`);
  }
  // The small windows' views, as src/views.ts names them.
  const table = await readFile(new URL('views.ts', source), 'utf8');
  const views = [...table.matchAll(/'\.\/(views\/[\w-]+\/\w+View\.tsx)'/g)].map(([, file]) => `src/${file}`);
  assert.equal(new Set(views).size, 6);
  const allViews = [...views, 'src/views/main/MainApp.tsx'];
  const entryCode = staticClosure(chunks, ['index.html']);
  for (const view of new Set(views)) {
    assert.equal(chunks[view]?.isDynamicEntry, true, `${view} is its own module`);
    assert.ok(!entryCode.has(view), `${view} is not part of the entry`);
    // What a small window loads: the entry, its view and what they import.
    const loaded = staticClosure(chunks, ['index.html', view]);
    for (const other of allViews.filter((each) => each !== view)) {
      assert.ok(!loaded.has(other), `the ${view} window loads no code of ${other}`);
    }
  }
});

test('the fixed paths exist', async () => {
  assert.ok(dist);
  for (const path of ['index.html', 'logo.svg']) await access(join(dist, path));
  const page = await readFile(join(dist, 'index.html'), 'utf8');
  assert.match(page, /<title>Velmarin<\/title>/);
  assert.match(page, /<div id="root"><\/div>/);
  assert.match(page, /http-equiv="Content-Security-Policy"/);
});
