// Places, routes and flights on a harness page built only for these tests
// (e2e/harness/): the place field against the backend's offline places, the
// route map with its driving summary, the airline picker by keyboard and the
// flight cell of a diverted flight. Screenshots of the route map in both
// themes land in e2e/artifacts/.
//
// The backend's geo/ routes and map style are used when the backend has them;
// an older backend without them gets the contract's answers from the small
// stand-in below (docs/local-backend.md describes the real ones).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const consoleDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
let harnessDist;
let backend;
let browser;
let standIn = false;
let harnessModule;

function run(command, args, env = {}) {
  const result = spawnSync(command, args, { cwd: consoleDir, env: { ...process.env, ...env }, encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`${command} ${args.join(' ')} failed\n${result.stdout}\n${result.stderr}`);
}

before(async () => {
  harnessDist = await mkdtemp(path.join(tmpdir(), 'tessaro-harness-'));
  run('node', ['scripts/icon-font.mjs']);
  run(process.execPath, [path.join(consoleDir, 'node_modules/vite/bin/vite.js'), 'build', '--config', 'e2e/harness/vite.config.mjs'], { HARNESS_OUT_DIR: harnessDist });
  // The harness module reads the served folder when it loads.
  process.env.TESSARO_CONSOLE_DIST = harnessDist;
  harnessModule = await import('./harness.mjs');
  backend = await harnessModule.startBackend();
  standIn = (await fetch(`${backend.url}/styles/liberty`)).status !== 200;
  if (standIn) console.log('# the backend has no geo routes yet: using the contract stand-in');
  // WebGL for the map renderer through the software rasteriser.
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--no-first-run', '--disable-quic', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
  });
  await mkdir(harnessModule.artifactsDir, { recursive: true });
});

after(async () => {
  await browser?.close();
  await backend?.stop();
  if (harnessDist) await rm(harnessDist, { recursive: true, force: true });
});

// ---------------------------------------------------------------- contract stand-in

const gazetteer = [
  { place_id: 'jfk', name: 'John F. Kennedy International Airport (JFK)', formatted_address: 'John F. Kennedy International Airport (JFK), Queens, NY 11430, USA', lat: 40.6413, lng: -73.7781, types: ['airport', 'point_of_interest', 'establishment'], postal: '11430' },
  { place_id: 'jfk-t4', name: 'JFK Terminal 4', formatted_address: 'JFK Terminal 4, Queens, NY 11430, USA', lat: 40.6441, lng: -73.7823, types: ['airport', 'establishment'], postal: '11430' },
  { place_id: 'penn', name: 'Penn Station', formatted_address: 'Penn Station, New York, NY 10001, USA', lat: 40.7506, lng: -73.9935, types: ['transit_station', 'train_station'], postal: '10001' },
  { place_id: 'plaza', name: 'The Plaza Hotel', formatted_address: 'The Plaza Hotel, 768 5th Ave, New York, NY 10019, USA', lat: 40.7645, lng: -73.9744, types: ['lodging', 'establishment'], postal: '10019' },
  { place_id: 'pier', name: 'Pier 17', formatted_address: 'Pier 17, 89 South St, New York, NY, USA', lat: 40.7057, lng: -74.0019, types: ['point_of_interest'], postal: null },
];

const words = (text) => text.toLowerCase().split(/[^a-z0-9]+/).filter(Boolean);
const matches = (input) => {
  const wanted = words(input);
  return gazetteer.filter((p) => { const have = words(`${p.name} ${p.formatted_address}`); return wanted.every((w) => have.some((h) => h.startsWith(w))); });
};
const result = (p) => ({
  place_id: p.place_id, name: p.name, formatted_address: p.formatted_address, types: p.types, geometry: { location: { lat: p.lat, lng: p.lng } },
  address_components: p.postal ? [{ long_name: p.postal, short_name: p.postal, types: ['postal_code'] }] : [],
});
const point = (text) => {
  const pair = /^(-?\d+(?:\.\d+)?),(-?\d+(?:\.\d+)?)$/.exec(text);
  if (pair) return { lat: Number(pair[1]), lng: Number(pair[2]) };
  const found = matches(text)[0];
  return found ? { lat: found.lat, lng: found.lng } : null;
};
const metres = (a, b) => {
  const r = 6371008.8;
  const rad = Math.PI / 180;
  const h = Math.sin(((b.lat - a.lat) * rad) / 2) ** 2 + Math.cos(a.lat * rad) * Math.cos(b.lat * rad) * Math.sin(((b.lng - a.lng) * rad) / 2) ** 2;
  return 2 * r * Math.asin(Math.sqrt(h));
};

function geoAnswer(url) {
  const q = url.searchParams;
  if (url.pathname.endsWith('/places/autocomplete')) {
    const input = q.get('input') ?? '';
    if (input.includes('fail!')) return [503, { status: 'UNKNOWN_ERROR', message: 'Offline places service failed (test query).' }];
    const found = matches(input).slice(0, 6);
    return [200, { status: found.length ? 'OK' : 'ZERO_RESULTS', predictions: found.map((p) => ({ place_id: p.place_id, description: p.formatted_address, main_text: p.name, secondary_text: p.formatted_address.slice(p.name.length + 2), types: p.types })) }];
  }
  if (url.pathname.endsWith('/places/details')) {
    const found = gazetteer.find((p) => p.place_id === q.get('place_id'));
    return found ? [200, { status: 'OK', result: result(found) }] : [404, { status: 'NOT_FOUND', message: 'Unknown place.' }];
  }
  if (url.pathname.endsWith('/geocode')) {
    const found = matches(q.get('address') ?? '');
    return [200, { status: found.length ? 'OK' : 'ZERO_RESULTS', results: found.slice(0, 1).map(result) }];
  }
  if (url.pathname.endsWith('/directions')) {
    const points = [q.get('origin'), ...(q.get('waypoints') ? q.get('waypoints').split('|') : []), q.get('destination')].map((t) => point(t ?? ''));
    if (points.some((p) => !p)) return [200, { status: 'NOT_FOUND', routes: [] }];
    const legs = points.slice(1).map((end, i) => {
      const d = Math.round(metres(points[i], end));
      return { distance: { value: d, text: `${(d / 1609.344).toFixed(1)} mi` }, duration: { value: Math.round(d / 11), text: '' }, start_location: points[i], end_location: end, start_address: '', end_address: '' };
    });
    return [200, { status: 'OK', routes: [{ legs, overview_path: points }] }];
  }
  return [404, { message: 'not found' }];
}

const style = (origin) => ({
  version: 8,
  name: 'liberty (stand-in)',
  sources: { land: { type: 'geojson', data: `${origin}/styles/liberty/land.geojson` } },
  layers: [
    { id: 'background', type: 'background', paint: { 'background-color': '#a9c9e8' } },
    { id: 'land', type: 'fill', source: 'land', paint: { 'fill-color': '#eef0e6' } },
  ],
});
const land = { type: 'FeatureCollection', features: [{ type: 'Feature', properties: {}, geometry: { type: 'Polygon', coordinates: [[[-74.3, 40.5], [-73.6, 40.5], [-73.6, 41.0], [-74.3, 41.0], [-74.3, 40.5]]] } }] };

async function installStandIn(context) {
  if (!standIn) return;
  const json = (route, status, body) => route.fulfill({ status, contentType: 'application/json', body: JSON.stringify(body) });
  await context.route(`${backend.url}/api/geo/**`, (route) => {
    const [status, body] = geoAnswer(new URL(route.request().url()));
    return json(route, status, body);
  });
  await context.route(`${backend.url}/styles/liberty`, (route) => json(route, 200, style(backend.url)));
  await context.route(`${backend.url}/styles/liberty/land.geojson`, (route) => json(route, 200, land));
}

// ---------------------------------------------------------------- helpers

async function openHarness({ theme = 'light' } = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  await installStandIn(context);
  const page = await context.newPage();
  const { demo } = harnessModule;
  const query = new URLSearchParams({ email: demo.admin, password: demo.password, theme });
  await page.goto(`${backend.url}/index.html?${query}`);
  await page.locator('.route-map').waitFor();
  return { context, page };
}

const summaries = async (page) => JSON.parse(await page.locator('#route-summaries').textContent());

// ---------------------------------------------------------------- tests

test('typing JFK offers the airport with the flight icon; choosing it yields the place record', async () => {
  const { context, page } = await openHarness();
  const field = page.getByRole('combobox', { name: 'Pickup *' });
  await field.click();
  await field.pressSequentially('JFK', { delay: 30 });
  // The airport itself (terminals are airports too): the first suggestion naming Kennedy.
  const airport = page.getByRole('option').filter({ hasText: /Kennedy/ }).first();
  await airport.waitFor();
  assert.equal(await airport.getAttribute('data-icon'), 'flight');
  assert.equal(await airport.locator('.material-icons').textContent(), 'flight');
  assert.match(await page.locator('.place-footer').textContent(), /Offline places/);
  await airport.click();
  await page.waitForFunction(() => document.querySelector('#place-record')?.textContent !== 'null');
  const record = JSON.parse(await page.locator('#place-record').textContent());
  assert.match(record.formatted_address, /Kennedy/);
  assert.equal(record.description, record.formatted_address);
  assert.equal(record.postalCode, '11430');
  assert.ok(record.reference);
  assert.ok(Math.abs(record.coordinates.lat - 40.64) < 0.05 && Math.abs(record.coordinates.lng + 73.78) < 0.05, JSON.stringify(record.coordinates));
  assert.equal(await field.inputValue(), record.formatted_address);
  assert.equal(await page.getByRole('listbox', { name: 'Pickup' }).isVisible(), false);
  await context.close();
});

test('a failing suggestion query shows its error in the menu and keeps the text', async () => {
  const { context, page } = await openHarness();
  const field = page.getByRole('combobox', { name: 'Pickup *' });
  await field.click();
  await field.pressSequentially('fail! jfk', { delay: 20 });
  const message = page.locator('.place-empty.error');
  await message.waitFor();
  assert.equal((await message.textContent()).trim(), 'Offline places service failed (test query).');
  assert.equal(await field.inputValue(), 'fail! jfk');
  await context.close();
});

test('the route map draws P, 1, D and the stored path, then reports a driving summary; screenshots in both themes', async () => {
  for (const theme of ['light', 'dark']) {
    const { context, page } = await openHarness({ theme });
    const map = page.locator('.route-map');
    for (const [kind, text] of [['pickup', 'P'], ['stop', '1'], ['dropoff', 'D']]) {
      assert.equal((await map.locator(`.reservation-map-marker.${kind}`).textContent()).trim(), text);
    }
    await page.waitForFunction(() => JSON.parse(document.querySelector('#route-summaries').textContent).some((s) => s.source === 'google'));
    const [first, ...later] = await summaries(page);
    // The stored path (10 points) is drawn first, with its stored distance, while routing runs.
    assert.deepEqual(first, { distanceMeters: 27400, durationSeconds: null, source: 'stored', pending: true });
    const driving = later.find((s) => s.source === 'google');
    assert.equal(driving.pending, false);
    assert.ok(driving.distanceMeters > 10000 && driving.durationSeconds > 0, JSON.stringify(driving));
    assert.equal(await map.locator('.route-map-error').count(), 0);
    assert.deepEqual(await map.locator('.route-map-legend li').allTextContents(), ['PPickup', 'DDrop-off', '1Stops']);
    // The line layer is on the map: the canvas shows the accent gold somewhere.
    await page.waitForTimeout(500);
    await map.screenshot({ path: path.join(harnessModule.artifactsDir, `route-map-${theme}.png`) });
    await context.close();
  }
});

test('the airline picker works by keyboard', async () => {
  const { context, page } = await openHarness();
  const field = page.getByRole('combobox', { name: 'Airline' });
  await field.focus();
  await field.pressSequentially('aal', { delay: 20 });
  const options = page.getByRole('listbox', { name: 'Airline' }).getByRole('option');
  await options.first().waitFor();
  const texts = await options.allTextContents();
  const target = texts.findIndex((t) => t.includes('American Airlines'));
  assert.ok(target >= 0, texts.join(' | '));
  assert.match(texts[target], /AAL · AA/);
  // The highlight starts on the first option and wraps: reach the target from below.
  for (let i = 0; i < target; i += 1) await field.press('ArrowDown');
  assert.match(await page.locator(`#${await field.getAttribute('aria-activedescendant')}`).textContent(), /American Airlines/);
  await field.press('Enter');
  assert.equal(await field.inputValue(), 'American Airlines');
  const record = JSON.parse(await page.locator('#airline-record').textContent());
  assert.deepEqual([record.name, record.iata, record.icao], ['American Airlines', 'AA', 'AAL']);
  // Escape closes the menu after typing again.
  await field.press('Backspace');
  await options.first().waitFor();
  await field.press('Escape');
  assert.equal(await field.getAttribute('aria-expanded'), 'false');
  await context.close();
});

test('the flight cell and details dialog of a diverted flight', async () => {
  const { context, page } = await openHarness();
  const cellBox = page.getByTestId('flight-cell');
  const cell = cellBox.getByRole('button', { name: /^View flight details for / });
  await cell.waitFor();
  const source = await cellBox.getAttribute('data-source');
  console.log(`# flight from the ${source}`);
  assert.match(await cell.textContent(), /Scheduled arrival/);
  // A diverted arrival shows where it landed: the seed's B6 616 goes to PHL.
  assert.match(await cell.textContent(), source === 'seed' ? /PHL/ : /EWR/);
  await cell.click();
  const dialog = page.getByRole('dialog');
  await dialog.waitFor();
  assert.match(await dialog.textContent(), /Flight details/);
  assert.match(await dialog.textContent(), /Reservation #/);
  await dialog.getByRole('article', { name: 'Diverted arrival' }).waitFor();
  assert.equal((await dialog.locator('.flight-matched .flight-chip').textContent()).trim(), 'Diverted');
  assert.match(await dialog.textContent(), /Original scheduled arrival/);
  await page.screenshot({ path: path.join(harnessModule.artifactsDir, 'flight-dialog.png') });
  await dialog.getByRole('button', { name: 'Close' }).click();
  await dialog.waitFor({ state: 'hidden' });
  await context.close();
});
