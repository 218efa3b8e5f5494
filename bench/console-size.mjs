#!/usr/bin/env node
// Bytes the sign-in route loads from the built console: the entry's JavaScript and
// CSS, the sign-in view's chunk and CSS, and the fonts they reference, raw and after
// Brotli (quality 11). Builds its own copy with a manifest into a temporary folder,
// so console/dist is left as it is. Prints figures only.
//   node bench/console-size.mjs [console-folder]
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants } from 'node:zlib';

const here = path.dirname(fileURLToPath(import.meta.url));
const consoleDir = path.resolve(process.argv[2] ?? path.join(here, '../console'));
const routeModule = 'src/shell/LoginView.vue';

const outDir = mkdtempSync(path.join(tmpdir(), 'tessaro-console-size-'));
try {
  // The cut icon font is a build step of its own (absent from older checkouts).
  if (existsSync(path.join(consoleDir, 'scripts/icon-font.mjs'))) {
    execFileSync('node', ['scripts/icon-font.mjs'], { cwd: consoleDir, stdio: ['ignore', 'ignore', 'inherit'] });
  }
  execFileSync('npx', ['vite', 'build', '--manifest', '--outDir', outDir, '--emptyOutDir', '--logLevel', 'error'], {
    cwd: consoleDir,
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  const manifest = JSON.parse(readFileSync(path.join(outDir, '.vite/manifest.json'), 'utf8'));

  // The entry and the sign-in view, with everything they import statically.
  const files = new Set(['index.html']);
  const seen = new Set();
  const visit = (key) => {
    if (seen.has(key)) return;
    seen.add(key);
    const chunk = manifest[key];
    if (!chunk) throw new Error(`${key} is not in the build manifest`);
    for (const file of [chunk.file, ...(chunk.css ?? []), ...(chunk.assets ?? [])]) files.add(file);
    for (const imported of chunk.imports ?? []) visit(imported);
  };
  visit('index.html');
  visit(routeModule);

  const kindOf = (file) => (/\.js$/.test(file) ? 'js' : /\.css$/.test(file) ? 'css' : /\.(woff2?|ttf|otf)$/.test(file) ? 'font' : /\.html$/.test(file) ? 'html' : 'other');
  const rows = [...files].map((file) => {
    const data = readFileSync(path.join(outDir, file));
    const brotli = brotliCompressSync(data, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
    return { file, kind: kindOf(file), raw: data.length, brotli };
  });
  rows.sort((a, b) => a.kind.localeCompare(b.kind) || b.brotli - a.brotli);

  const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
  console.log(`sign-in route of ${consoleDir}`);
  for (const row of rows) console.log(`  ${row.kind.padEnd(5)} ${row.file.padEnd(72)} ${kb(row.raw).padStart(10)} raw ${kb(row.brotli).padStart(10)} brotli`);
  const sum = (kinds) => rows.filter((row) => kinds.includes(row.kind)).reduce((total, row) => total + row.brotli, 0);
  console.log(`JavaScript ${kb(sum(['js']))}, CSS ${kb(sum(['css']))}, fonts ${kb(sum(['font']))} after Brotli`);
  console.log(`entry JavaScript + CSS + fonts: ${kb(sum(['js', 'css', 'font']))} after Brotli (goal ≤ 80 KB); index.html ${kb(sum(['html']))}`);
} finally {
  rmSync(outDir, { recursive: true, force: true });
}
