#!/usr/bin/env node
// Figures for places, routes and flights in the console (docs/benchmarks.md):
// - the airline table asset (assets/airlines.json) raw, gzip -9 and Brotli q11;
// - first draw of the route map with a 2 000-point stored path (and a 10-point one
//   for comparison): from the component's creation to the route on screen, in
//   Chromium with software WebGL, on the e2e harness page; style from the local
//   backend (a one-layer stand-in when the backend has no map style yet).
// Airline search per keystroke: `cd console && npx vitest bench --run src/reservations/flights`.
// Prints figures only.   node bench/console-geo-bench.mjs [runs]
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const here = path.dirname(fileURLToPath(import.meta.url));
const consoleDir = path.resolve(here, '../console');
const runs = Number(process.argv[2] ?? 5);

const { writeAirlineTable, airlineAsset } = await import(path.join(consoleDir, 'scripts/airline-table.mjs'));
const records = writeAirlineTable();
const asset = readFileSync(airlineAsset);
const kib = (n) => `${(n / 1024).toFixed(1)} KiB (${n} bytes)`;
console.log(`airline table: ${records} records`);
console.log(`  raw          ${kib(asset.length)}`);
console.log(`  gzip -9      ${kib(gzipSync(asset, { level: 9 }).length)}`);
console.log(`  brotli q11   ${kib(brotliCompressSync(asset, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length)}`);

const dist = mkdtempSync(path.join(tmpdir(), 'tessaro-geo-bench-'));
const build = (args, env = {}) => {
  const result = spawnSync(process.execPath, args, { cwd: consoleDir, env: { ...process.env, ...env }, encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`${args.join(' ')}\n${result.stderr}`);
};
build(['scripts/icon-font.mjs']);
build([path.join(consoleDir, 'node_modules/vite/bin/vite.js'), 'build', '--config', 'e2e/harness/vite.config.mjs'], { HARNESS_OUT_DIR: dist });
process.env.TESSARO_CONSOLE_DIST = dist;
const { startBackend } = await import(path.join(consoleDir, 'e2e/harness.mjs'));
const { chromium } = await import(path.join(consoleDir, 'node_modules/playwright-core/index.mjs'));

const backend = await startBackend({ seed: false });
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--no-first-run', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
});
try {
  const hasStyle = (await fetch(`${backend.url}/styles/liberty`)).status === 200;
  console.log(`map style: ${hasStyle ? 'the backend\'s' : 'one-layer stand-in (backend has none)'}`);
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  for (const points of [10, 2000]) {
    const times = [];
    for (let run = 0; run < runs; run += 1) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
      if (!hasStyle) {
        await context.route(`${backend.url}/styles/liberty`, (route) => route.fulfill({
          contentType: 'application/json',
          body: JSON.stringify({ version: 8, sources: {}, layers: [{ id: 'background', type: 'background', paint: { 'background-color': '#eef0e6' } }] }),
        }));
      }
      const page = await context.newPage();
      await page.goto(`${backend.url}/index.html?bench=route&points=${points}`);
      await page.waitForFunction(() => typeof window.benchFirstDraw === 'number', null, { timeout: 60_000 });
      times.push(await page.evaluate(() => window.benchFirstDraw));
      await context.close();
    }
    const fmt = (ms) => `${ms.toFixed(0)} ms`;
    console.log(`route map first draw, ${points}-point path: median ${fmt(median(times))} (${times.map(fmt).join(', ')})`);
  }
} finally {
  await browser.close();
  await backend.stop();
  rmSync(dist, { recursive: true, force: true });
}
