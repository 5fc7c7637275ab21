// The built files have the structure the shell and the pages rely on: one
// entry holding the small windows, the main window's module and every page
// loaded on demand, the fixed /index.html and logo paths.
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

test('the entry, the main window module and one module per page', async () => {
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
  for (const view of await existing(/View\.tsx$/, (folder) => folder !== 'main')) {
    assert.equal(chunks[view]?.isDynamicEntry, undefined, `${view} is part of the entry`);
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
