#!/usr/bin/env node
// Live query figures of the console in Chromium against the local backend: the first
// snapshot and a reconnect's complete answer of 1 000, 5 000 and 20 000 documents, and
// one change delivered to the list, each timed in the page from the snapshot message to
// the store updated and its derived list read once (the console's own platform and
// notifications store, built into a bench page). Prints figures; passes or fails nothing.
//
//   node bench/console-live-bench.mjs            (TESSARO_BACKEND_BIN overrides the backend)
import { spawn, spawnSync } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..');
const consoleDir = path.join(repo, 'console');
const backendBinary = process.env.TESSARO_BACKEND_BIN || path.join(repo, 'build/release/backend/tessaro-backend');
const sizes = (process.env.BENCH_SIZES || '1000,5000,20000').split(',').map(Number);
const password = 'bench-password';

const { build } = await import(pathToFileURL(path.join(consoleDir, 'node_modules/vite/dist/node/index.js')).href);
const { chromium } = await import(pathToFileURL(path.join(consoleDir, 'node_modules/playwright-core/index.mjs')).href);

if (!existsSync(backendBinary)) throw new Error(`no backend at ${backendBinary}`);
const work = await mkdtemp(path.join(tmpdir(), 'tessaro-live-bench-'));
const dataDir = path.join(work, 'data');
const pageDir = path.join(work, 'page');

await build({
  root: path.join(here, 'console-live'),
  configFile: false,
  logLevel: 'warn',
  resolve: {
    alias: [
      { find: /^@\//, replacement: `${path.join(consoleDir, 'src')}/` },
      { find: /^vue$/, replacement: path.join(consoleDir, 'node_modules/vue/dist/vue.runtime.esm-bundler.js') },
    ],
  },
  build: { outDir: pageDir, emptyOutDir: true },
});

const backend = spawn(backendBinary, ['--data', dataDir, '--port', '0', '--seed', '--console', pageDir], {
  env: { ...process.env, TESSARO_DEMO_PASSWORD: password },
  stdio: ['ignore', 'pipe', 'inherit'],
});
// A failure anywhere below must not leave the backend running.
process.on('exit', () => backend.kill('SIGTERM'));
const url = await new Promise((resolve, reject) => {
  let out = '';
  backend.stdout.on('data', (chunk) => {
    out += chunk;
    const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
    if (match) resolve(match[1]);
  });
  backend.once('exit', (code) => reject(new Error(`backend exited with ${code}`)));
});

async function call(route, body, token) {
  const response = await fetch(`${url}${route}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${route}: ${response.status} ${await response.text()}`);
  return response.status === 204 ? null : response.json();
}

/** One company account per size, whose notifications collection holds that many documents. */
async function seedAccount(size) {
  const email = `bench${size}@demo.tessaro.test`;
  const made = spawnSync(backendBinary, ['user', '--data', dataDir, '--email', email, '--role', 'company-admin', '--verified', 'true'], {
    input: `${password}\n`,
    encoding: 'utf8',
  });
  if (made.status !== 0) throw new Error(`user: ${made.stderr}`);
  const { idToken, user } = await call('/auth/v1/sign-in', { email, password });
  const base = 1_700_000_000;
  for (let start = 0; start < size; start += 500) {
    const writes = [];
    for (let i = start; i < Math.min(size, start + 500); i += 1) {
      writes.push({
        op: 'set',
        path: `users/${user.uid}/notifications/n${String(i).padStart(6, '0')}`,
        merge: false,
        data: {
          type: ['reservation', 'client', 'vehicle', 'tax'][i % 4],
          message: `Reservation R-${100000 + i} was updated by the dispatcher`,
          readed: i % 3 === 0,
          dismissed: i % 17 === 0,
          reservationId: `R-${100000 + i}`,
          user: { email: 'dispatcher@demo.tessaro.test' },
          created_at: { $timestamp: { seconds: base - i * 60, nanos: 0 } },
        },
      });
    }
    await call('/db/v1/commit', { writes }, idToken);
  }
  return email;
}

const format = (ms) => `${ms.toFixed(1)} ms`;
let browser;
try {
  // A fresh profile each run.
  browser = await chromium.launchPersistentContext(path.join(work, 'profile'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  const rows = [];
  for (const size of sizes) {
    const email = await seedAccount(size);
    const page = await browser.newPage();
    await page.goto(`${url}/index.html`);
    await page.waitForFunction(() => 'bench' in window);
    const result = await page.evaluate(
      ([e, p]) => window.bench.run(e, p, { first: 5, reconnect: 5, change: 21 }),
      [email, password],
    );
    await page.close();
    if (result.size !== size) throw new Error(`store holds ${result.size} of ${size}`);
    rows.push({ size, first: format(result.first), reconnect: format(result.reconnect), 'one change': format(result.change), 'parse alone': format(result.parse) });
    console.log(`${size} documents: first snapshot ${format(result.first)}, reconnect ${format(result.reconnect)}, one change ${format(result.change)}; parsing the first message alone ${format(result.parse)}`
      + ` (runs: ${result.all.first.map((v) => v.toFixed(0)).join('/')} | ${result.all.reconnect.map((v) => v.toFixed(0)).join('/')})`);
  }
  console.table(rows);
} finally {
  await browser?.close();
  backend.kill('SIGTERM');
  await new Promise((resolve) => (backend.exitCode !== null ? resolve() : backend.once('exit', resolve)));
  await rm(work, { recursive: true, force: true });
}
