#!/usr/bin/env node
// The dashboard's live driver map in headless Chromium (WebGL through the software rasteriser) with
// 1 000 linked drivers: from the end of the `drivers/live-locations` response to the map's next
// idle event (list derived, clusters built, the frame drawn). The answer is served by the page's
// request interception, so the figure is the console's alone. Prints figures; passes or fails nothing.
//
//   (cd console && npm run build) && node bench/dashboard-map-bench.mjs
//   TESSARO_BACKEND_BIN, TESSARO_CONSOLE_DIST, BENCH_SAMPLES (default 8) and BENCH_DRIVERS (default 1000) override.
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..');
const samples = Number(process.env.BENCH_SAMPLES || 8);
const count = Number(process.env.BENCH_DRIVERS || 1000);
const { demo, launchBrowser, startBackend } = await import(pathToFileURL(path.join(repo, 'console/e2e/harness.mjs')).href);
// The browser driver is the console's development dependency.

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}
const format = (values) => `median ${percentile(values, 50).toFixed(0)} ms, p90 ${percentile(values, 90).toFixed(0)} ms, max ${Math.max(...values).toFixed(0)} ms`;

/** Drivers spread over the New York area, a few with an active job, some stale or without a position. */
function drivers(round) {
  const now = Date.now();
  return Array.from({ length: count }, (_, i) => {
    const angle = (i * 2.399963) + round * 0.001;
    const radius = 0.02 + 0.25 * Math.sqrt(i / count);
    const base = {
      uid: `bench-driver-${i}`, displayName: `Bench Driver ${i}`, email: `bench${i}@drivers.example.com`,
      liveLocationStatus: i % 17 === 0 ? 'stale' : i % 23 === 0 ? 'missing' : 'sharing', sharing: i % 23 !== 0,
      markerColor: ['green', 'yellow', 'orange', 'red'][i % 4], updatedAtMillis: now - (i % 600) * 1000,
    };
    if (i % 23 === 0) return base;
    return { ...base, lat: 40.73 + radius * Math.sin(angle), lng: -73.95 + radius * 1.3 * Math.cos(angle),
      activeJob: i % 50 === 0 ? { id: `job-${i}`, readableId: String(9000 + i), tripStatusLabel: 'On the way' } : null };
  });
}

const backend = await startBackend({ startMillis: 120_000 });
const browser = await launchBrowser({ webgl: true });

try {
  const context = await browser.newContext({ viewport: { width: 1440, height: 1000 } });
  await context.addInitScript(() => { window.__tessaroMapHook = true; });
  const page = await context.newPage();
  let round = 0;
  await page.route('**/api/drivers/live-locations**', (route) =>
    route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ drivers: drivers(round) }) }));
  await page.goto(`${backend.url}/index.html#/login`);
  await page.getByLabel('Email').fill(demo.admin);
  await page.getByLabel('Password').fill(demo.password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.locator('.desktop-shell').waitFor();
  await page.waitForFunction(() => window.__tessaroDashboardMap?.getSource('live-drivers')?.serialize().data.features.length > 0, null, { timeout: 60_000 });
  await page.waitForFunction(() => window.__tessaroDashboardMap.loaded(), null, { timeout: 60_000 });

  const times = [];
  for (let i = 0; i <= samples; i += 1) {
    round += 1;
    const before = await page.evaluate(() => JSON.stringify(window.__tessaroDashboardMap.getSource('live-drivers').serialize().data.features[0].geometry));
    await page.evaluate(() => { performance.clearResourceTimings(); });
    await page.getByRole('button', { name: 'Refresh' }).click();
    const elapsed = await page.evaluate(async (previous) => {
      const map = window.__tessaroDashboardMap;
      // Wait for the new list in the driver source, then for the frame that shows it.
      for (;;) {
        const first = map.getSource('live-drivers').serialize().data.features[0];
        if (first && JSON.stringify(first.geometry) !== previous) break;
        await new Promise((resolve) => setTimeout(resolve, 5));
      }
      const idleAt = await new Promise((resolve) => map.once('idle', () => resolve(performance.now())));
      const entry = performance.getEntriesByType('resource').filter((e) => e.name.includes('drivers/live-locations')).pop();
      return idleAt - entry.responseEnd;
    }, before);
    // The first refresh warms the path; it is not counted.
    if (i > 0) times.push(elapsed);
  }
  console.log(`${count} drivers, response end to map idle: ${format(times)} (${samples} samples)`);
} finally {
  await browser.close();
  await backend.stop();
}
