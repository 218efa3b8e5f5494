#!/usr/bin/env node
// The reservation form in Chromium against the seeded local backend: time to interactive of
// /reservations/new and of an edit (from the route change to the navigator shown with the
// reference data and, when editing, the record loaded), and an edit's "Save" to the end of
// its background update. Prints figures; passes or fails nothing.
//
//   (cd console && npm run build) && node bench/reservation-form-bench.mjs
//   TESSARO_BACKEND_BIN, TESSARO_CONSOLE_DIST and BENCH_SAMPLES (default 8) override.
// With BENCH_LARGE=1 the company first grows to a large reference set: 300 clients (through the
// company API), 40 vehicle types and 500 geofences (documents). Drivers stay the seeded ones:
// linked drivers are made only by the partner flow between two accounts.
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

async function growReferenceSet() {
  const session = await (await fetch(`${backend.url}/auth/v1/sign-in`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email: demo.admin, password: demo.password }),
  })).json();
  const headers = { Authorization: `Bearer ${session.idToken}`, 'Content-Type': 'application/json' };
  const root = `users/${session.user.uid}`;
  for (let i = 0; i < 300; i += 1) {
    const client = { type: 'individual', firstName: `Bench${i}`, lastName: 'Client', email: `bench${i}@clients.tessaro.test`, phone: `+1212555${String(i).padStart(4, '0')}` };
    const response = await fetch(`${backend.url}/api/clients`, { method: 'POST', headers, body: JSON.stringify({ client, passengers: [] }) });
    if (!response.ok) throw new Error(`client ${i}: ${response.status} ${await response.text()}`);
  }
  const writes = [
    ...Array.from({ length: 40 }, (_, i) => ({ op: 'set', path: `${root}/vehicle-types/bench-${i}`, data: { name: `Bench sedan ${i}`, order: 100 + i, passengers: 3, luggage: 2, active: true } })),
    ...Array.from({ length: 500 }, (_, i) => {
      const lat = 40.5 + (i % 25) * 0.02;
      const lng = -74.2 + Math.floor(i / 25) * 0.02;
      const points = [{ lat, lng }, { lat: lat + 0.015, lng }, { lat: lat + 0.015, lng: lng + 0.015 }, { lat, lng: lng + 0.015 }];
      return { op: 'set', path: `${root}/geofences/bench-${i}`, data: { name: `Bench fence ${i}`, code: `BF${i}`, order: 100 + i, zoom: 13, center: points[0], path: points, paths: [{ points }] } };
    }),
  ];
  for (let i = 0; i < writes.length; i += 450) {
    const response = await fetch(`${backend.url}/db/v1/commit`, { method: 'POST', headers, body: JSON.stringify({ writes: writes.slice(i, i + 450) }) });
    if (!response.ok) throw new Error(`commit: ${response.status} ${await response.text()}`);
  }
  console.log('reference set: 300 clients, 40 vehicle types, 500 geofences added');
}

try {
  if (process.env.BENCH_LARGE === '1') await growReferenceSet();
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
