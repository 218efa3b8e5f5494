#!/usr/bin/env node
// The reservation form in Chromium against the seeded local backend: time to interactive of
// /reservations/new and of an edit (from the route change to the navigator shown with the
// reference data and, when editing, the record loaded), and an edit's "Save" to the end of
// its background update. Prints figures; passes or fails nothing.
//
//   (cd console && npm run build) && node bench/reservation-form-bench.mjs
//   TESSARO_BACKEND_BIN, TESSARO_CONSOLE_DIST and BENCH_SAMPLES (default 8) override.
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..');
const samples = Number(process.env.BENCH_SAMPLES || 8);
const { demo, launchBrowser, startBackend } = await import(pathToFileURL(path.join(repo, 'console/e2e/harness.mjs')).href);

const backend = await startBackend();
const browser = await launchBrowser();

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}
const format = (values) => `median ${percentile(values, 50).toFixed(0)} ms, p90 ${percentile(values, 90).toFixed(0)} ms, max ${Math.max(...values).toFixed(0)} ms`;

try {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  await page.goto(`${backend.url}/index.html#/login`);
  await page.getByLabel('Email').fill(demo.admin);
  await page.getByLabel('Password').fill(demo.password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.locator('.desktop-shell').waitFor();

  /** From the route change to the form ready for input; the first visit also loads the screen's code. */
  async function interactive(hash) {
    await page.evaluate(() => { location.hash = '#/dashboard'; });
    await page.waitForTimeout(300);
    const started = await page.evaluate(() => performance.now());
    await page.evaluate((target) => { location.hash = target; }, hash);
    await page.locator('.form-nav').waitFor({ timeout: 20000 });
    await page.getByRole('button', { name: 'Job type', exact: true }).waitFor();
    return (await page.evaluate(() => performance.now())) - started;
  }

  for (const [label, hash] of [['new reservation', '#/reservations/new'], ['edit #1042', '#/reservations/1042/edit']]) {
    const times = [];
    for (let i = 0; i < samples; i += 1) times.push(await interactive(hash));
    console.log(`${label}: first visit ${times[0].toFixed(0)} ms; later ${format(times.slice(1))}`);
  }

  const saves = [];
  for (let i = 0; i < samples; i += 1) {
    await interactive('#/reservations/1042/edit');
    await page.locator('.form-nav').getByRole('button', { name: /General/ }).click();
    await page.locator('textarea[name="driver-note"]').fill(`bench ${i}`);
    await page.locator('.form-header').getByRole('button', { name: 'Save', exact: true }).click();
    const updated = page.waitForResponse((r) => r.url().includes('/api/reservation/update/'));
    const started = Date.now();
    await page.getByRole('document', { name: 'Save reservation?' }).getByRole('button', { name: 'Save', exact: true }).click();
    await updated;
    saves.push(Date.now() - started);
  }
  console.log(`edit "Save" to the update answered: ${format(saves)}`);
} finally {
  await browser.close();
  await backend.stop();
}
