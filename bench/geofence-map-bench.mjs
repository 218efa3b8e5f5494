#!/usr/bin/env node
// The geofence map in Chromium (WebGL through the software rasteriser) against the seeded local
// backend: a stored geofence of 200, 2 000 and 10 000 points from the route change to its vertex
// markers built and the map idle, and one vertex drag at each size (mouse up to the redrawn
// frame); the rate list with 500 vehicle types from the route change to its first page drawn; a
// company profile with 40 covered areas of 500 points from the route change (and the "Covered
// area" tab chosen) to the map drawn. Prints figures; passes or fails nothing.
//
//   (cd console && npm run build) && node bench/geofence-map-bench.mjs
//   TESSARO_BACKEND_BIN, TESSARO_CONSOLE_DIST and BENCH_SAMPLES (default 3) override.
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..');
const samples = Number(process.env.BENCH_SAMPLES || 3);
const { demo, launchBrowser, startBackend } = await import(pathToFileURL(path.join(repo, 'console/e2e/harness.mjs')).href);

const backend = await startBackend({ startMillis: 120_000 });
const browser = await launchBrowser({ webgl: true });

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const format = (values) => `median ${median(values).toFixed(0)} ms (${values.map((v) => v.toFixed(0)).join(', ')})`;

/** A closed-looking ring of `count` points on a circle around Midtown. */
function ring(count, radius = 0.05, centre = { lat: 40.754, lng: -73.984 }) {
  return Array.from({ length: count }, (_, i) => {
    const angle = (2 * Math.PI * i) / count;
    return { lat: +(centre.lat + radius * Math.sin(angle)).toFixed(6), lng: +(centre.lng + radius * 1.3 * Math.cos(angle)).toFixed(6) };
  });
}

try {
  const session = await (await fetch(`${backend.url}/auth/v1/sign-in`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email: demo.admin, password: demo.password }),
  })).json();
  const root = `users/${session.user.uid}`;
  async function commit(writes) {
    for (let i = 0; i < writes.length; i += 450) {
      const response = await fetch(`${backend.url}/db/v1/commit`, {
        method: 'POST',
        headers: { Authorization: `Bearer ${session.idToken}`, 'Content-Type': 'application/json' },
        body: JSON.stringify({ writes: writes.slice(i, i + 450) }),
      });
      if (!response.ok) throw new Error(`commit failed: ${response.status} ${await response.text()}`);
    }
  }

  const sizes = [200, 2000, 10000];
  await commit(sizes.map((n) => {
    const points = ring(n);
    return { op: 'set', path: `${root}/geofences/bench-${n}`, data: { name: `Bench ${n}`, code: `B${n}`, order: 900 + n, zoom: 11, center: { lat: 40.754, lng: -73.984 }, path: points, paths: [{ points }] } };
  }));
  await commit(Array.from({ length: 500 }, (_, i) => ({
    op: 'set',
    path: `${root}/vehicle-types/bench-${String(i).padStart(3, '0')}`,
    data: { name: `Bench sedan ${i}`, order: 1000 + i, passengers: 3, luggage: 2, active: true, rates: { distance: { enabled: true, pricePerUnit: 3.5, unit: 'mile' } } },
  })));
  // Profiles are made through the company API; the areas go to the seeded default profile.
  const profiles = await (await fetch(`${backend.url}/db/v1/query`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${session.idToken}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ collection: `${root}/company-profiles` }),
  })).json();
  const profileId = profiles.docs[0].id;
  await commit(Array.from({ length: 40 }, (_, i) => {
    const points = ring(500, 0.01, { lat: 40.6 + 0.03 * Math.floor(i / 8), lng: -74.1 + 0.04 * (i % 8) });
    return { op: 'set', path: `${root}/company-profiles/${profileId}/areas/bench-area-${i}`, data: { name: `Area ${i}`, paths: [{ points }] } };
  }));

  const context = await browser.newContext({ viewport: { width: 1440, height: 1000 } });
  const page = await context.newPage();
  await page.goto(`${backend.url}/index.html#/login`);
  await page.getByLabel('Email').fill(demo.admin);
  await page.getByLabel('Password').fill(demo.password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.locator('.desktop-shell').waitFor();

  /** Milliseconds from `start` (run in the page) to `done` (polled in the page every frame). */
  async function timed(start, done, arg) {
    const t0 = await page.evaluate(() => performance.now());
    await start();
    await page.waitForFunction(done, arg, { polling: 'raf', timeout: 180_000 });
    return (await page.evaluate(() => performance.now())) - t0;
  }
  const twoFrames = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const away = async () => { await page.evaluate(() => { location.hash = '#/reservations'; }); await page.waitForTimeout(500); };

  for (const n of sizes) {
    const open = [];
    const drag = [];
    for (let s = 0; s < samples; s += 1) {
      await away();
      open.push(await timed(
        () => page.evaluate((id) => { location.hash = `#/resources/geofences/${id}`; }, `bench-${n}`),
        (count) => document.querySelector('.rate-geofence-map [data-loaded="true"]') !== null
          && document.querySelectorAll('.rate-geofence-vertex').length === count,
        n,
      ));
      await twoFrames();
      // The first vertex, dragged 40 px sideways.
      const marker = page.locator('.rate-geofence-vertex').first();
      const box = await marker.boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width / 2 + 20, box.y + box.height / 2, { steps: 2 });
      await page.mouse.move(box.x + box.width / 2 + 40, box.y + box.height / 2, { steps: 2 });
      const up = await page.evaluate(() => performance.now());
      await page.mouse.up();
      await page.waitForFunction((count) => document.querySelectorAll('.rate-geofence-vertex').length === count, n, { polling: 'raf' });
      await twoFrames();
      drag.push((await page.evaluate(() => performance.now())) - up);
    }
    console.log(`geofence of ${String(n).padStart(5)} points: open to markers and map ${format(open)}; drag release to redrawn ${format(drag)}`);
  }

  const list = [];
  for (let s = 0; s < samples; s += 1) {
    await away();
    list.push(await timed(
      () => page.evaluate(() => { location.hash = '#/rates'; }),
      () => document.querySelectorAll('.rows .row').length >= 10,
    ));
  }
  console.log(`rate list of 500 vehicle types: route change to rows drawn ${format(list)}`);

  const areas = [];
  for (let s = 0; s < samples; s += 1) {
    await away();
    areas.push(await timed(
      async () => {
        await page.evaluate((id) => { location.hash = `#/resources/companyProfiles/${id}`; }, profileId);
        await page.getByRole('tab', { name: /Covered area/ }).click({ timeout: 120_000 });
      },
      () => document.querySelector('.rate-geofence-map [data-loaded="true"]') !== null
        && document.querySelectorAll('.rate-geofence-vertex').length >= 40 * 500,
    ));
  }
  console.log(`profile with 40 areas of 500 points: route change to map drawn ${format(areas)}`);
  const heap = await page.evaluate(() => performance.memory?.usedJSHeapSize ?? 0);
  console.log(`JS heap after the profile: ${(heap / 2 ** 20).toFixed(0)} MiB`);
} finally {
  await browser.close();
  await backend.stop();
}
