// The dashboard in Chromium (WebGL through the software rasteriser) against the seeded backend: the
// live driver list and map (read through the map's test hook: sources and layers, not pixels), a
// driver reporting a position, a newly linked driver, the active route, the upcoming reservations,
// the income widget and counters, and another company's view. The scenarios run in order on one
// backend. Screenshots of both themes land in e2e/artifacts/.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { artifactsDir, demo, launchBrowser, startBackend } from './harness.mjs';

let backend;
let browser;
let page;
let admin;

const secondCompany = 'ops@harbor-limo.example.com';
const closeFour = ['live-driver-amara', 'live-driver-bruno', 'live-driver-chloe', 'live-driver-dmitri'];

async function signInApi(email) {
  const answer = await fetch(`${backend.url}/auth/v1/sign-in`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password: demo.password }),
  });
  assert.equal(answer.status, 200, `sign-in of ${email}`);
  const { idToken, user } = await answer.json();
  return { token: idToken, uid: user.uid };
}

async function call(who, method, route, body) {
  const answer = await fetch(`${backend.url}${route}`, {
    method,
    headers: { Authorization: `Bearer ${who.token}`, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await answer.text();
  return { status: answer.status, data: text ? JSON.parse(text) : null };
}

const docs = async (who, collection) =>
  (await call(who, 'POST', '/db/v1/query', { collection })).data.docs.map((d) => ({ ...d.data, id: d.id }));
const liveDrivers = async (who) =>
  (await call(who, 'GET', `/api/drivers/live-locations?ownerUid=${who.uid}`)).data.drivers;

async function newPage(email) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 1000 } });
  // Exposes the map to these tests only (sources and layers are read, never pixels).
  await context.addInitScript(() => { window.__tessaroMapHook = true; });
  const opened = await context.newPage();
  await opened.goto(`${backend.url}/index.html#/`);
  await opened.getByLabel('Email').fill(email);
  await opened.getByLabel('Password').fill(demo.password);
  await opened.getByRole('button', { name: 'Sign in' }).click();
  await opened.locator('.desktop-shell').waitFor();
  return opened;
}

const rows = (on = page) => on.locator('.driver-row');
const row = (key) => page.locator(`.driver-row[data-driver="${key}"]`);
const search = (on = page) => on.getByLabel('Search by name or email');

/** The keys of the drivers drawn on the map (the driver source's data, clustered or not). */
const drawnKeys = (on = page) => on.evaluate(() => {
  const source = window.__tessaroDashboardMap?.getSource('live-drivers');
  return source ? source.serialize().data.features.map((f) => f.properties.key) : null;
});

async function mapLoaded(on = page) {
  await on.waitForFunction(() => window.__tessaroDashboardMap?.getSource('live-drivers'), null, { timeout: 30_000 });
}

/** Every key listed, page by page. */
async function listedKeys(on = page) {
  const keys = [];
  for (;;) {
    keys.push(...await rows(on).evaluateAll((els) => els.map((el) => el.dataset.driver)));
    const next = on.getByRole('button', { name: 'Next page' });
    if (await next.isDisabled()) break;
    await next.click();
  }
  return keys;
}

before(async () => {
  backend = await startBackend({ startMillis: 120_000 });
  browser = await launchBrowser({ webgl: true });
  await mkdir(artifactsDir, { recursive: true });
  admin = await signInApi(demo.admin);
  page = await newPage(demo.admin);
  await mapLoaded();
});
after(async () => { await browser?.close(); await backend?.stop(); });

test('the list: 5 per page, sharing over total in the header, search; stale red, 0,0 listed but not drawn, four close drivers one cluster', async () => {
  const seeded = await liveDrivers(admin);
  const sharing = seeded.filter((d) => d.liveLocationStatus === 'sharing' || d.sharing === true || d.shared === true).length;
  assert.ok(seeded.length > 10, 'enough drivers for three pages');
  await page.getByTestId('live-count').getByText(`${sharing} / ${seeded.length} linked drivers`).waitFor();
  assert.equal(await rows().count(), 5);
  assert.equal(await page.getByTestId('driver-range').innerText(), `1–5 of ${seeded.length}`);
  assert.equal(await page.getByTestId('driver-page').innerText(), `1 / ${Math.ceil(seeded.length / 5)}`);
  // The driver under way comes first.
  assert.equal(await rows().first().getAttribute('data-driver'), 'live-driver-marco');

  await search().fill('ROSSI');
  await page.getByTestId('driver-range').getByText('1–1 of 1').waitFor();
  assert.equal(await rows().first().getAttribute('data-driver'), 'live-driver-elena');
  await search().fill('nobody-at-all');
  await page.getByText('No matching drivers').waitFor();
  await search().fill('');
  await page.getByTestId('driver-range').getByText(`1–5 of ${seeded.length}`).waitFor();

  const listed = await listedKeys();
  assert.deepEqual([...listed].sort(), seeded.map((d) => d.uid).sort());
  await search().fill('Owen');
  assert.equal(await row('live-driver-owen').locator('.driver-dot').getAttribute('data-color'), '#e05259');
  await search().fill('Felix');
  await row('live-driver-felix').waitFor();
  await search().fill('');

  const drawn = await drawnKeys();
  assert.equal(drawn.includes('live-driver-felix'), false, 'the 0,0 driver is not drawn');
  assert.ok(drawn.includes('live-driver-owen'));
  const owen = await page.evaluate(() => window.__tessaroDashboardMap.getSource('live-drivers').serialize().data
    .features.find((f) => f.properties.key === 'live-driver-owen').properties.color);
  assert.equal(owen, '#e05259');

  // Framed on the four close drivers, they are one cluster of exactly them.
  const leaves = await page.evaluate(async () => {
    const map = window.__tessaroDashboardMap;
    const idle = new Promise((resolve) => { map.once('idle', resolve); setTimeout(resolve, 15_000); });
    map.jumpTo({ center: [-73.9849, 40.7582], zoom: 12.5 });
    await idle;
    const source = map.getSource('live-drivers');
    const clusters = map.querySourceFeatures('live-drivers').filter((f) => f.properties.cluster);
    const found = [];
    for (const id of new Set(clusters.map((f) => f.properties.cluster_id))) {
      found.push((await source.getClusterLeaves(id, 50, 0)).map((f) => f.properties.key).sort());
    }
    const layers = map.getStyle().layers.map((l) => l.id).filter((id) => id.startsWith('live-'));
    return { found, layers };
  });
  assert.deepEqual(leaves.found, [closeFour]);
  assert.deepEqual(leaves.layers, ['live-route-line', 'live-driver-clusters', 'live-driver-cluster-count', 'live-driver-halo',
    'live-driver-selection', 'live-driver-point', 'live-driver-initials']);
});

test('a position posted by the driver shows after "Refresh"; a newly linked driver appears without it', async () => {
  const priya = await signInApi('priya.shah@drivers.tessaro.test');
  const posted = await call(priya, 'POST', '/api/drivers/live-location', { lat: 40.7411, lng: -73.9897, sharing: true });
  assert.equal(posted.status, 200);
  await page.getByRole('button', { name: 'Refresh' }).click();
  await search().fill('Priya');
  await row('live-driver-priya').getByText('Updated just now').waitFor();
  await page.getByTestId('live-updated').getByText('Updated just now').waitFor();
  const at = await page.evaluate(() => window.__tessaroDashboardMap.getSource('live-drivers').serialize().data
    .features.find((f) => f.properties.key === 'live-driver-priya').geometry.coordinates);
  assert.deepEqual(at, [-73.9897, 40.7411]);

  // Jordan's waiting request, accepted through the company API: the linked-users listener reloads.
  const accepted = await call(admin, 'POST', '/api/users/request/accept', { sender: { id: 'partner-jordan' } });
  assert.equal(accepted.status, 200);
  await search().fill('Jordan');
  await row('partner-jordan').waitFor({ timeout: 15_000 });
  await search().fill('');
});

test('selecting the driver under way draws PU, W1, DO and a route line', async () => {
  await row('live-driver-marco').click();
  await page.waitForFunction(() => [...document.querySelectorAll('.live-route-stop')].map((el) => el.textContent).join() === 'PU,W1,DO');
  await page.waitForFunction(() => {
    const data = window.__tessaroDashboardMap.getSource('live-route').serialize().data;
    return data.features[0]?.geometry.type === 'LineString' && data.features[0].geometry.coordinates.length >= 3;
  });
  assert.match(await row('live-driver-marco').innerText(), /Reservation #9201 · On the way/);
  await row('live-driver-marco').getByRole('button', { name: 'Fit active route' }).waitFor();
});

test('upcoming reservations: no past or cancelled pickup, the count from the query total, a card opens its reservation', async () => {
  const cards = page.locator('.upcoming-card[data-reservation]');
  await cards.first().waitFor();
  const ids = await cards.evaluateAll((els) => els.map((el) => el.dataset.reservation));
  assert.ok(ids.length > 0 && ids.length <= 12);

  const statuses = new Map((await docs(admin, 'statuses')).map((s) => [s.id, String(s.name ?? '')]));
  const now = Math.floor(Date.now() / 1000);
  const all = await docs(admin, `users/${admin.uid}/reservations`);
  const excluded = all.filter((r) => r.day < now || /cancel/i.test(statuses.get(r.reservationStatus) ?? String(r.reservationStatus?.name ?? '')));
  assert.ok(excluded.some((r) => r.day < now && r.day > now - 3600), 'the seed has a pickup due moments ago');
  assert.deepEqual(ids.filter((id) => excluded.some((r) => r.id === id)), []);
  const days = ids.map((id) => all.find((r) => r.id === id).day);
  assert.deepEqual(days, [...days].sort((a, b) => a - b));

  const today = new Date();
  const endOfDay90 = new Date(today.getFullYear(), today.getMonth(), today.getDate() + 90, 23, 59, 59, 999);
  const query = new URLSearchParams({ user: admin.uid, resOwnerUid: admin.uid, requesterRole: 'company-admin', requesterEmail: demo.admin,
    fromDate: String(now), toDate: String(Math.floor(endOfDay90.getTime() / 1000)), page: '1', pageSize: '12', sort: 'day', sortOrder: 'asc' });
  const { data } = await call(admin, 'GET', `/api/reservations/filter?${query}`);
  assert.equal(await page.getByTestId('upcoming-count').innerText(), `${Math.max(ids.length, data.totalResults)} upcoming`);

  await cards.first().click();
  await page.waitForFunction((id) => location.hash === `#/reservations/${id}`, ids[0]);
  await page.goBack();
  await page.locator('.dashboard').waitFor();
});

test('income as on the Income screen; the counters equal the stored counts', async () => {
  await page.waitForFunction(() => /\d/.test(document.querySelector('[data-testid="income-net"]')?.textContent ?? ''));
  const widgetNet = await page.getByTestId('income-net').innerText();
  // "…" while the store and the relationship listener load.
  // (An empty list would pass `every`: the four counters must be there first.)
  await page.waitForFunction(() => {
    const counters = [...document.querySelectorAll('[data-counter] strong')];
    return counters.length === 4 && counters.every((el) => el.textContent.trim() !== '…');
  });
  const counter = (label) => page.locator(`[data-counter="${label}"] strong`);
  const linked = (await docs(admin, `users/${admin.uid}/linked-users`)).filter((e) => String(e.role ?? '').trim().toLowerCase() === 'driver');
  const expected = {
    Clients: (await docs(admin, `users/${admin.uid}/clients`)).length,
    'Linked drivers': linked.length,
    'Company profiles': (await docs(admin, `users/${admin.uid}/company-profiles`)).length,
    'Vehicle types': (await docs(admin, `users/${admin.uid}/vehicle-types`)).length,
  };
  for (const [label, count] of Object.entries(expected)) {
    // A counter may show "…" again while its listener starts over: wait a while for the figure.
    await page.waitForFunction(([l, c]) => document.querySelector(`[data-counter="${l}"] strong`)?.textContent === c, [label, String(count)], { timeout: 10_000 }).catch(() => {});
    assert.equal(await counter(label).innerText(), String(count), label);
  }

  await page.goto(`${backend.url}/index.html#/income`);
  const amount = (text) => Number(text.replace(/[^0-9.-]/g, ''));
  assert.ok(amount(widgetNet) > 0);
  // The screen shows its figures once its reservations are read.
  const hero = page.getByTestId('hero-net').locator('strong');
  let incomeNet = '';
  for (let i = 0; i < 100 && Math.round(amount(incomeNet)) !== amount(widgetNet); i += 1) {
    incomeNet = await hero.innerText();
    await page.waitForTimeout(100);
  }
  assert.equal(Math.round(amount(incomeNet)), amount(widgetNet));
});

test('screenshots in both themes', async () => {
  // Tall enough for the whole dashboard: the shell scrolls inside its own frame.
  await page.setViewportSize({ width: 1440, height: 2300 });
  for (const theme of ['light', 'dark']) {
    await page.evaluate((value) => localStorage.setItem('tessaro-company-theme', value), theme);
    await page.goto(`${backend.url}/index.html#/`);
    await page.reload();
    await page.locator('.dashboard').waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('theme-dark')), theme === 'dark');
    await mapLoaded();
    await page.locator('.upcoming-card[data-reservation]').first().waitFor();
    await page.waitForFunction(() => window.__tessaroDashboardMap.loaded());
    await page.screenshot({ path: path.join(artifactsDir, `dashboard-${theme}.png`) });
  }
  await page.setViewportSize({ width: 1440, height: 1000 });
});

test('the second company sees none of the demo company\'s drivers', async () => {
  const demoKeys = new Set((await liveDrivers(admin)).map((d) => d.uid));
  const harbor = await signInApi(secondCompany);
  const asked = await call(harbor, 'GET', `/api/drivers/live-locations?ownerUid=${admin.uid}&ownerEmail=${demo.admin}`);
  assert.equal(asked.data.drivers.filter((d) => demoKeys.has(d.uid)).length, 0);

  const other = await newPage(secondCompany);
  await mapLoaded(other);
  await other.getByTestId('live-updated').getByText(/Updated/).waitFor();
  const listed = await listedKeys(other);
  assert.deepEqual(listed.filter((key) => demoKeys.has(key)), []);
  assert.deepEqual((await drawnKeys(other)).filter((key) => demoKeys.has(key)), []);
  await other.context().close();
});
