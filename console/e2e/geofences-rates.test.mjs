// Geofences on the map and the rate generator in Chromium (WebGL through the software rasteriser)
// against the seeded backend: drawing by hand and from a place's boundary, the read-only preview,
// the rate list and the sheet editor's saving rules. Screenshots land in e2e/artifacts/.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { artifactsDir, demo, launchBrowser, startBackend } from './harness.mjs';

let backend;
let browser;
let page;
let auth;

before(async () => {
  // Seeding hashes the demo passwords: slow on a busy machine.
  backend = await startBackend({ startMillis: 90_000 });
  browser = await launchBrowser({ webgl: true });
  await mkdir(artifactsDir, { recursive: true });
  const context = await browser.newContext({ viewport: { width: 1440, height: 1000 } });
  page = await context.newPage();
  await page.goto(`${backend.url}/index.html#/`);
  await page.getByLabel('Email').fill(demo.admin);
  await page.getByLabel('Password').fill(demo.password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.locator('.desktop-shell').waitFor();
  const session = await (await fetch(`${backend.url}/auth/v1/sign-in`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email: demo.admin, password: demo.password }),
  })).json();
  auth = { token: session.idToken, uid: session.user.uid };
});
after(async () => { await browser?.close(); await backend?.stop(); });

async function go(hash) {
  await page.goto(`${backend.url}/index.html${hash}`);
  await page.locator('.desktop-shell').waitFor();
  // Two address changes in quick succession can reach the router as one: wait until a list has
  // replaced the editor, or the next "new" form would be the same editor with its points.
  if (/^#\/resources\/[^/]+$/.test(hash)) await page.locator('.resource-list').waitFor();
}

const db = (path, init = {}) => fetch(`${backend.url}/db/v1/${path}`, {
  ...init,
  headers: { Authorization: `Bearer ${auth.token}`, 'Content-Type': 'application/json' },
});
const stored = async (doc) => (await (await db(`documents/users/${auth.uid}/${doc}`)).json()).data;
const query = async (collection) =>
  (await (await db('query', { method: 'POST', body: JSON.stringify({ collection: `users/${auth.uid}/${collection}` }) })).json()).docs;

async function eventually(read, check, what) {
  let value;
  for (let i = 0; i < 60; i += 1) {
    value = await read();
    if (check(value)) return value;
    await page.waitForTimeout(100);
  }
  assert.fail(`${what}: ${JSON.stringify(value)}`);
}

/** The map of `scope` once its style and fence layers are in place. */
async function loadedMap(scope = page) {
  const canvas = scope.locator('.rate-geofence-map [data-loaded="true"]').first();
  await canvas.waitFor();
  await page.waitForTimeout(400);
  return canvas;
}

/** Pixels of the fence line colour (#a27a00) on the map canvas, and the colour at a point. */
async function fencePixels(scope = page, at = null) {
  const handle = await scope.locator('.rate-geofence-map canvas.maplibregl-canvas').first().elementHandle();
  return page.evaluate(([canvas, point]) => {
    const copy = document.createElement('canvas');
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext('2d');
    context.drawImage(canvas, 0, 0);
    const { data } = context.getImageData(0, 0, copy.width, copy.height);
    let line = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (Math.abs(data[i] - 162) < 22 && Math.abs(data[i + 1] - 122) < 22 && data[i + 2] < 40) line += 1;
    }
    const ratio = canvas.width / canvas.getBoundingClientRect().width;
    const colour = point ? [...context.getImageData(Math.round(point.x * ratio), Math.round(point.y * ratio), 1, 1).data].slice(0, 3) : null;
    return { line, colour };
  }, [handle, at]);
}

const footer = () => page.getByTestId('fence-count').textContent();

test('a two-point geofence is refused and nothing is stored', async () => {
  await go('#/resources/geofences/new');
  const canvas = await loadedMap();
  await page.getByLabel('Name').first().fill('Two points');
  await page.getByLabel('Code').first().fill('TWO');
  const box = await canvas.boundingBox();
  for (const [dx, dy] of [[-100, -60], [100, -60]]) await page.mouse.click(box.x + box.width / 2 + dx, box.y + box.height / 2 + dy);
  await page.getByRole('button', { name: 'Save' }).click();
  await page.getByText('Every geofence polygon needs at least three valid points.').first().waitFor();
  assert.ok(page.url().endsWith('#/resources/geofences/new'), 'the form stays open');
  assert.equal((await query('geofences')).some((d) => d.data.code === 'TWO'), false);
  await go('#/resources/geofences');
});

test('a geofence drawn by hand: line, polygon, drag, undo, save, reopen fitted', async () => {
  await go('#/resources/geofences/new');
  const canvas = await loadedMap();
  await page.getByLabel('Name').first().fill('Midtown block');
  await page.getByLabel('Code').first().fill('MTB');
  const box = await canvas.boundingBox();
  const at = (dx, dy) => ({ x: box.x + box.width / 2 + dx, y: box.y + box.height / 2 + dy });
  // The editor's own count says whether anything is drawn; the canvas can still hold a frame of
  // the previous screen for a moment, so its pixels serve only as the baseline below.
  assert.equal(await footer(), '0 points · 0 rings', 'nothing drawn before the first click');
  const empty = await fencePixels();

  for (const [dx, dy] of [[-120, -80], [120, -80]]) await page.mouse.click(at(dx, dy).x, at(dx, dy).y);
  assert.equal(await footer(), '2 points · 1 ring');
  // The software rasteriser can take a while on a busy machine: pixels are polled, not slept on.
  const middle = { x: box.width / 2, y: box.height / 2 + 10 };
  const line = await eventually(() => fencePixels(page, middle), (v) => v.line > empty.line + 100, 'two points draw a line');

  await page.mouse.click(at(0, 100).x, at(0, 100).y);
  const gold = ([r, , b]) => r - b;
  await eventually(() => fencePixels(page, middle), (v) => v.line > line.line && gold(v.colour) > gold(line.colour) + 8,
    `the third point closes the outline and fills the inside (from ${line.colour})`);

  // A fourth point, then drag the first one and undo the fourth.
  await page.mouse.click(at(-150, 60).x, at(-150, 60).y);
  assert.equal(await footer(), '4 points · 1 ring');
  const first = page.getByTitle('Fence point 1');
  const before = await first.boundingBox();
  await page.mouse.move(before.x + before.width / 2, before.y + before.height / 2);
  await page.mouse.down();
  await page.mouse.move(before.x - 40, before.y - 30, { steps: 8 });
  await page.mouse.up();
  await page.getByRole('button', { name: 'Undo point' }).click();
  assert.equal(await footer(), '3 points · 1 ring');
  await page.screenshot({ path: path.join(artifactsDir, 'geofence-editor-light.png') });
  await page.getByRole('button', { name: 'Save' }).click();

  const saved = await eventually(async () => (await query('geofences')).find((d) => d.data.code === 'MTB'), Boolean, 'geofence stored');
  const points = saved.data.paths[0].points;
  assert.equal(points.length, 3);
  assert.deepEqual(saved.data.path, points);

  await go(`#/resources/geofences/${saved.id}`);
  const reopened = await loadedMap();
  assert.equal(await footer(), '3 points · 1 ring');
  const frame = await reopened.boundingBox();
  const inView = async () => Promise.all([1, 2, 3].map(async (n) => {
    const marker = await page.getByTitle(`Fence point ${n}`).boundingBox();
    return marker.x > frame.x && marker.x < frame.x + frame.width && marker.y > frame.y && marker.y < frame.y + frame.height;
  }));
  await eventually(inView, (all) => all.every(Boolean), 'the reopened map fitted to the three points');
  // The dragged first point kept its new position (left of and above the third).
  assert.ok(points[0].lng < points[2].lng && points[0].lat > points[2].lat, JSON.stringify(points));

  // The same fence in the dark theme, for the eye (the basemap itself stays light).
  await page.evaluate(() => localStorage.setItem('tessaro-company-theme', 'dark'));
  await page.reload();
  await loadedMap();
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('theme-dark')), true);
  await page.screenshot({ path: path.join(artifactsDir, 'geofence-editor-dark.png') });
  await page.evaluate(() => localStorage.setItem('tessaro-company-theme', 'light'));
  await page.reload();
  await page.locator('.desktop-shell').waitFor();
});

test('"Create fence": a state takes its country-part boundary, a borough the city MultiPolygon; a service failure keeps the rings', async () => {
  await go('#/resources/geofences/new');
  await loadedMap();
  const input = page.getByLabel('Type place to add auto fence');
  const create = page.getByRole('button', { name: 'Create fence' });

  await input.fill('New Jersey');
  await create.click();
  await eventually(footer, (text) => / · 1 ring$/.test(text) && !text.startsWith('0 '), 'the state ring');
  const stateRing = await footer();

  await input.fill('The Bronx');
  await create.click();
  await eventually(footer, (text) => text.endsWith(' · 2 rings'), 'one ring per polygon of the city');
  await page.waitForTimeout(800);
  assert.ok((await fencePixels()).line > 200, 'the boundary is drawn');
  assert.notEqual(await footer(), stateRing);

  const cityRings = await footer();
  await page.route('**/v1/boundaries/part-of**', (route) => route.fulfill({ status: 500, body: '{}' }));
  await input.fill('Westchester County');
  await create.click();
  await page.getByText('Boundary service failed (500).').waitFor();
  assert.equal(await footer(), cityRings);
  await page.unroute('**/v1/boundaries/part-of**');
});

test('a geofenced tax previews its geofence read-only', async () => {
  await go('#/resources/taxes/tax-airport-access');
  const preview = page.getByLabel('Geofence preview');
  await preview.getByText('JFK | JFK Airport').waitFor();
  await loadedMap(preview);
  await preview.getByText('4 polygon points').waitFor();
  await page.waitForTimeout(600);
  assert.ok((await fencePixels(preview)).line > 50, 'the fence is drawn');
  assert.equal(await preview.locator('.rate-geofence-vertex[draggable="true"], .maplibregl-marker-draggable').count(), 0);
  assert.equal(await preview.getByRole('button', { name: 'Undo point' }).count(), 0);
});

const listRow = (name) => page.locator('li.row', { hasText: name });

test('the rate list: quote mode ready at 100 %, and the switch stores both flags', async () => {
  await go('#/rates');
  const party = listRow('Party Bus');
  await party.waitFor();
  assert.match(await party.innerText(), /Quote mode ready/);
  assert.match(await party.innerText(), /100%/);
  assert.match(await listRow('Stretch Limousine').innerText(), /Rate setup in progress/);
  assert.match(await listRow('Executive Sedan').innerText(), /Rates complete[\s\S]*All fields validated/);

  await listRow('Electric Sedan').getByRole('switch').click();
  await page.getByText('Electric Sedan rate mode queued for synchronization.').waitFor();
  const rates = await eventually(async () => (await stored('vehicle-types/vt-electric')).rates, (r) => r.requestQuoteMode === true, 'quote flags');
  assert.equal(rates.requestQuoteEnabled, true);
  assert.equal(rates.distanceUnit, 'km', 'the rest of the sheet stays');
  assert.match(await listRow('Electric Sedan').innerText(), /Quote mode ready/);
  await page.screenshot({ path: path.join(artifactsDir, 'rate-list-light.png') });
});

test('hourly on without a price refuses to save on the Hourly step; a missing minimum rate alone saves', async () => {
  await go('#/rates/vt-vintage');
  await page.getByRole('heading', { name: 'Vintage Rolls-Royce rates' }).waitFor();
  await page.getByRole('button', { name: 'Update rates' }).click();
  await page.getByText('Fix 1 required field before updating rates.').waitFor();
  await page.getByRole('heading', { name: 'Hourly rates' }).waitFor();
  assert.equal(await page.locator('.step[aria-current="step"] .step-label').textContent(), 'Hourly');
  await page.getByText('Add at least one hourly price.').waitFor();

  await page.locator('.card', { hasText: 'Up to 1 hour' }).locator('input').fill('180');
  await page.getByRole('button', { name: 'Update rates' }).click();
  await page.getByText('Vintage Rolls-Royce rates queued for synchronization.').waitFor();
  const rates = await eventually(async () => (await stored('vehicle-types/vt-vintage')).rates, (r) => r.hourly[0].price === 180, 'hourly price');
  assert.equal(rates.miniumRate, null);
  for (const theme of ['light', 'dark']) {
    await page.evaluate((dark) => document.documentElement.classList.toggle('theme-dark', dark), theme === 'dark');
    await page.screenshot({ path: path.join(artifactsDir, `rate-detail-${theme}.png`) });
  }
  await page.evaluate(() => document.documentElement.classList.remove('theme-dark'));
});

test('a geofence created inline from a flat rate is selected at once and listed with the geofences', async () => {
  await go('#/rates/vt-sedan');
  await page.getByRole('heading', { name: 'Executive Sedan rates' }).waitFor();
  await page.locator('.step', { hasText: 'Flat rate' }).click();
  const firstRow = page.locator('tbody tr').first();
  await firstRow.getByRole('button', { name: 'New geofence' }).first().click();
  const dialog = page.locator('dialog[open]');
  await dialog.getByRole('heading', { name: 'Pickup geofence' }).waitFor();
  await dialog.getByRole('button', { name: 'Save geofence' }).click();
  await dialog.getByText('Fence is required and must contain at least three points.').waitFor();
  assert.equal(await dialog.getByText('Required', { exact: true }).count(), 2);

  await dialog.getByLabel('Name *').fill('Hudson Yards');
  await dialog.getByLabel('Code *').fill('HY');
  const canvas = await loadedMap(dialog);
  const box = await canvas.boundingBox();
  for (const [dx, dy] of [[-60, -40], [60, -40], [0, 50]]) await page.mouse.click(box.x + box.width / 2 + dx, box.y + box.height / 2 + dy);
  await dialog.getByRole('button', { name: 'Save geofence' }).click();
  await page.getByText('Pickup geofence queued and selected.').waitFor();
  assert.equal(await firstRow.getByLabel('Search pickup geofence').inputValue(), 'HY | Hudson Yards');

  const fence = await eventually(async () => (await query('geofences')).find((d) => d.data.code === 'HY'), Boolean, 'inline geofence stored');
  assert.equal(fence.data.paths[0].points.length, 3);
  await go('#/resources/geofences');
  await page.locator('li.row', { hasText: 'Hudson Yards' }).waitFor();
});

test('rates saved after a rename elsewhere keep the new name', async () => {
  await go('#/rates/vt-stretch');
  await page.getByRole('heading', { name: 'Stretch Limousine rates' }).waitFor();
  const renamed = await db('commit', {
    method: 'POST',
    body: JSON.stringify({ writes: [{ op: 'update', path: `users/${auth.uid}/vehicle-types/vt-stretch`, fields: { type: 'Stretch Hummer', name: 'Stretch Hummer' } }] }),
  });
  assert.equal(renamed.status, 200);
  await page.getByLabel('Included mi *').fill('12');
  await page.getByRole('button', { name: 'Update rates' }).click();
  await page.getByText('Stretch Limousine rates queued for synchronization.').waitFor();
  const saved = await eventually(() => stored('vehicle-types/vt-stretch'), (d) => d.rates.base.includedMiles === 12, 'rates stored');
  assert.equal(saved.type, 'Stretch Hummer');
  assert.equal(saved.name, 'Stretch Hummer');
});
