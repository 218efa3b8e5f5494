#!/usr/bin/env node
// The reservations list in Chromium against the local backend filled to N reservations: a filter
// change (sort key, order and company profile in turn, so that every change is a new query the
// backend answers) timed in the page from the change to the filter answer arriving and from the
// answer to the new rows painted, at 25 and 50 rows a page, and the document listeners the page
// holds open on the backend's socket after each distinct query. Prints figures; passes or fails nothing.
//
//   (cd console && npm run build) && node bench/reservations-list-bench.mjs
//   TESSARO_BACKEND_BIN, TESSARO_CONSOLE_DIST and BENCH_RESERVATIONS (default 5000) override.
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..');
const reservations = Number(process.env.BENCH_RESERVATIONS || 5000);
const { backendBinary, consoleDist, demo, launchBrowser, openConsole } = await import(pathToFileURL(path.join(repo, 'console/e2e/harness.mjs')).href);

/** A seeded backend filled to the wanted size; seeding thousands takes longer than the tests' start-up allows. */
async function startFilledBackend() {
  const dataDir = await mkdtemp(path.join(tmpdir(), 'tessaro-list-bench-'));
  const args = ['--data', dataDir, '--port', '0', '--console', consoleDist, '--seed', '--seed-reservations', String(reservations)];
  const child = spawn(backendBinary, args, {
    env: { ...process.env, TESSARO_DEMO_EMAIL: demo.admin, TESSARO_DEMO_PASSWORD: demo.password },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  process.on('exit', () => child.kill('SIGTERM'));
  const url = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (match) resolve(match[1]);
    });
    child.once('exit', (code) => reject(new Error(`backend exited with ${code}`)));
  });
  return {
    url,
    async stop() {
      child.kill('SIGTERM');
      await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
      await rm(dataDir, { recursive: true, force: true });
    },
  };
}

const backend = await startFilledBackend();

// The backend reads every reservation once per process to build its filter rows; time that first
// query on its own, so the figures below are the steady state.
{
  const session = await (await fetch(`${backend.url}/auth/v1/sign-in`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ email: demo.admin, password: demo.password }),
  })).json();
  const started = Date.now();
  const first = await fetch(`${backend.url}/api/reservations/filter?page=1&pageSize=25&sort=day&sortOrder=asc`, { headers: { Authorization: `Bearer ${session.idToken}` } });
  await first.arrayBuffer();
  console.log(`first filter query after the backend started (${reservations} reservations): ${Date.now() - started} ms`);
}
const browser = await launchBrowser();

const sorts = ['day', 'readableId', 'createdAt', 'generatedPrice'];
const orders = ['asc', 'desc'];

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

const format = (values) => `median ${percentile(values, 50).toFixed(1)} ms, p90 ${percentile(values, 90).toFixed(1)} ms, max ${Math.max(...values).toFixed(1)} ms`;

try {
  const { page } = await openConsole(browser, backend, '#/login');
  // Listeners the page holds open: `listen` frames less `unlisten` frames on the live socket.
  const open = new Set();
  page.on('websocket', (socket) => socket.on('framesent', ({ payload }) => {
    try {
      const message = JSON.parse(String(payload));
      if (message.type === 'listen') open.add(message.id);
      else if (message.type === 'unlisten') open.delete(message.id);
    } catch { /* not ours */ }
  }));
  const openAfter = [];
  await page.getByLabel('Email').fill(demo.admin);
  await page.getByLabel('Password').fill(demo.password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.locator('.desktop-shell').waitFor();
  await page.goto(`${backend.url}/index.html#/reservations`);
  await page.locator('.reservation-row').first().waitFor();
  await page.getByLabel('Date range', { exact: true }).selectOption('all-time');
  await page.waitForTimeout(1500);

  // In the page: when the filter answer arrives, and a frame after every change of the table.
  await page.evaluate(() => {
    const marks = { responses: [], frames: [] };
    window.__listBench = marks;
    const original = window.fetch;
    window.fetch = async (...args) => {
      const response = await original(...args);
      if (String(args[0]).includes('reservations/filter')) marks.responses.push({ url: String(args[0]), at: performance.now() });
      return response;
    };
    const grid = document.querySelector('.grid');
    // One frame callback per frame however many nodes changed, so that timing costs nothing itself.
    let pending = false;
    new MutationObserver(() => {
      if (pending) return;
      pending = true;
      requestAnimationFrame(() => {
        pending = false;
        const ids = [...grid.querySelectorAll('.reservation-row')].map((row) => row.dataset.reservation);
        marks.frames.push({ at: performance.now(), ids: ids.join(',') });
      });
    }).observe(grid, { childList: true, subtree: true });
  });

  const profiles = await page.evaluate(() => {
    const select = document.querySelector('select[aria-label="Company profile"]');
    // All profiles and the first one: 16 distinct queries a page size keep a run to minutes.
    return select ? [...select.options].slice(0, 2).map((option) => option.value) : [''];
  });

  for (const size of [25, 50]) {
    await page.getByLabel('Rows per page').selectOption(String(size));
    await page.waitForTimeout(1500);
    const toResponse = [];
    const toPaint = [];
    let sample = 0;
    process.stdout.write(`${size} rows a page:`);
    for (const profile of profiles) {
      for (const sort of sorts) {
        for (const order of orders) {
          const unchanged = await page.evaluate(({ profile, sort, order }) => [['Company profile', profile], ['Sort by', sort], ['Order', order]]
            .every(([label, value]) => (document.querySelector(`select[aria-label="${label}"]`)?.value ?? '') === value), { profile, sort, order });
          if (unchanged) continue;
          sample += 1;
          const answered = page.waitForResponse((response) => {
            const sent = new URL(response.url()).searchParams;
            return response.url().includes('/api/reservations/filter') && sent.get('sort') === sort && sent.get('sortOrder') === order
              && (sent.get('companyProfileId') ?? '') === profile && sent.get('pageSize') === String(size);
          });
          const before = await page.evaluate(() => [...document.querySelectorAll('.reservation-row')].map((row) => row.dataset.reservation).join(','));
          const started = await page.evaluate(({ profile, sort, order }) => {
            window.__listBench.responses.length = 0;
            window.__listBench.frames.length = 0;
            const set = (label, value) => {
              const select = document.querySelector(`select[aria-label="${label}"]`);
              if (!select || select.value === value) return;
              select.value = value;
              select.dispatchEvent(new Event('change'));
            };
            const at = performance.now();
            set('Company profile', profile);
            set('Sort by', sort);
            set('Order', order);
            return at;
          }, { profile, sort, order });
          const response = await answered;
          const body = await response.json();
          const expected = (body.results ?? []).map((record) => record.id).join(',');
          // The same rows in the same order change nothing on screen: there is no paint to time.
          if (expected === before) {
            await page.waitForTimeout(500);
            continue;
          }
          await page.waitForFunction((ids) => window.__listBench.frames.some((frame) => frame.ids === ids), expected, { timeout: 60000 });
          const { responded, painted } = await page.evaluate((ids) => ({
            responded: window.__listBench.responses.at(-1).at,
            painted: window.__listBench.frames.find((frame) => frame.ids === ids).at,
          }), expected);
          process.stdout.write('.');
          openAfter.push(open.size);
          if (sample <= 2) continue; // warm-up
          toResponse.push(responded - started);
          toPaint.push(painted - responded);
        }
      }
    }
    console.log('');
    console.log(`${reservations} reservations, ${size} rows a page, ${toPaint.length} filter changes:`);
    console.log(`  change to answer (includes the 120 ms debounce): ${format(toResponse)}`);
    console.log(`  answer to rows painted:                          ${format(toPaint)}`);
  }
  console.log(`open document listeners after each distinct query (${openAfter.length} in all): ${openAfter.join(' ')}`);
  if (openAfter.length >= 13) console.log(`  after the 13th: ${openAfter[12]}`);
} finally {
  await browser.close();
  await backend.stop();
}
