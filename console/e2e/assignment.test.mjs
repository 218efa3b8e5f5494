// Driver assignment end to end against the seeded backend (with its test hooks): offers accepted
// by a driver and assigned, a direct assignment revoked back to its previous state, and a flash
// assignment's live TLC check. The dialogs open from the fixture's row on the reservations list.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { demo, launchBrowser, openConsole, startBackend } from './harness.mjs';

let backend;
let browser;
let session;

async function call(method, path, body) {
  const response = await fetch(`${backend.url}${path}`, {
    method,
    headers: { Authorization: `Bearer ${session.idToken}`, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  return { status: response.status, body: text ? JSON.parse(text) : null };
}

/** The seeded reservation in that assignment state. */
async function fixture(name) {
  const found = await call('POST', '/db/v1/query', {
    collection: `users/${session.user.uid}/reservations`, where: [{ field: 'seedFixture', op: '==', value: name }],
  });
  assert.equal(found.body.docs.length, 1, name);
  return found.body.docs[0];
}

async function stored(id) {
  return (await call('GET', `/db/v1/documents/users/${session.user.uid}/reservations/${id}`)).body.data;
}

async function offers(id) {
  return (await call('POST', '/db/v1/query', { collection: `users/${session.user.uid}/reservations/${id}/offers` })).body.docs;
}

async function until(check, what) {
  for (let i = 0; i < 100; i += 1) {
    if (await check()) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.fail(`timed out waiting for ${what}`);
}

before(async () => {
  backend = await startBackend({ extraArgs: ['--test-hooks'] });
  browser = await launchBrowser();
  const signIn = await fetch(`${backend.url}/auth/v1/sign-in`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ email: demo.admin, password: demo.password }),
  });
  session = await signIn.json();
});
after(async () => { await browser?.close(); await backend?.stop(); });

/** A signed-in page on the list narrowed to the fixture's number, and the fixture's row. */
async function openRow(reservation) {
  const { context, page } = await openConsole(browser, backend, '#/login');
  await page.getByLabel('Email').fill(demo.admin);
  await page.getByLabel('Password').fill(demo.password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.locator('.desktop-shell').waitFor();
  await page.goto(`${backend.url}/index.html#/reservations`);
  await page.locator('.reservation-row').first().waitFor();
  await page.getByLabel('Date range', { exact: true }).selectOption('all-time');
  const number = String(reservation.data.readableId);
  const answered = page.waitForResponse((response) => response.url().includes('/api/reservations/filter') && response.url().includes(`search=${number}`));
  await page.getByLabel('Search reservations').fill(number);
  await page.getByLabel('Search reservations').press('Enter');
  await answered;
  const row = page.locator(`.reservation-row[data-reservation="${reservation.id}"]`);
  await row.waitFor();
  return { context, page, row };
}

/** Waits for the row's assignment card to read exactly `label`. */
async function cardReads(row, label) {
  await row.locator('.assignment-label').filter({ hasText: new RegExp(`^${label}$`) }).waitFor();
}

test('offers to two drivers, one accepts, "Assign user" pre-assigns the reservation', async () => {
  const reservation = await fixture('assignment-open-tlc');
  const { context, page, row } = await openRow(reservation);
  await cardReads(row, 'Unassigned');
  await row.getByRole('button', { name: 'Offer drivers' }).click();
  const dialog = page.getByRole('dialog');
  await dialog.getByText(`Reservation #${reservation.data.readableId}`).waitFor();
  await dialog.getByRole('tab', { name: 'Add offers' }).waitFor();
  // Eleven linked drivers: one page of 20 shows them all.
  await dialog.getByLabel('Per page').selectOption('20');
  await dialog.getByLabel('Select Nadia Brooks').check();
  await dialog.getByLabel('Select Sam Rivera').check();
  await dialog.getByText('2 drivers selected').waitFor();
  await dialog.getByRole('button', { name: 'Send offer', exact: true }).click();
  await dialog.waitFor({ state: 'hidden' });
  await cardReads(row, 'Offered');
  await row.getByRole('button', { name: 'Manage offers' }).waitFor();
  await until(async () => (await offers(reservation.id)).length === 2, 'two stored offers');

  const accepted = await call('POST', '/api/test-hooks/offers/respond', {
    reservationId: reservation.id, driverUid: 'demo-driver-nadia', accept: true,
  });
  assert.equal(accepted.status, 200);
  // The acceptance reaches the row through the change feed; the offers button follows the status.
  await cardReads(row, 'Accepted');
  await row.getByRole('button', { name: 'Manage', exact: true }).click();
  await dialog.getByRole('tab', { name: /Active offers/ }).waitFor();
  const card = dialog.locator('li.card', { hasText: 'Nadia Brooks' });
  await card.locator('.chip', { hasText: /^Accepted$/ }).waitFor();
  await dialog.getByLabel('Select Nadia Brooks').check();
  await dialog.getByRole('button', { name: 'Assign user' }).click();
  await dialog.waitFor({ state: 'hidden' });
  await cardReads(row, 'Pre assigned');
  await until(async () => (await stored(reservation.id)).driverStatus === 'driver-pre-assigned', 'the stored assignment');
  const statuses = Object.fromEntries((await offers(reservation.id)).map((o) => [o.data.uid, o.data.status]));
  assert.deepEqual(statuses, { 'demo-driver-nadia': 'driver-pre-assigned', 'demo-driver-sam': 'driver-taken' });
  // Reloaded from the backend (the search stays in the address), the row still reads Pre assigned.
  await page.reload();
  await cardReads(page.locator(`.reservation-row[data-reservation="${reservation.id}"]`), 'Pre assigned');
  await context.close();
});

test('revoking a direct assignment restores the state it replaced', async () => {
  const reservation = await fixture('assignment-direct');
  const { context, page, row } = await openRow(reservation);
  await cardReads(row, 'Assigned');
  assert.equal(await row.getByRole('button', { name: /^(Manage|Manage offers|Offer drivers)$/ }).count(), 0, 'no offers button on a direct assignment');
  await row.getByRole('button', { name: 'Direct assignment' }).click();
  const dialog = page.getByRole('dialog');
  await dialog.getByRole('heading', { name: 'Active direct assignment' }).waitFor();
  await dialog.getByLabel('Select Nadia Brooks').check();
  await dialog.getByRole('button', { name: 'Revoke assignation' }).click();
  await dialog.waitFor({ state: 'hidden' });
  await cardReads(row, 'Offered');
  await row.getByRole('button', { name: 'Manage offers' }).waitFor();
  await row.getByRole('button', { name: 'Assign driver' }).waitFor();
  await until(async () => (await stored(reservation.id)).directAssignmentPreviousState === null, 'the restored state');
  const data = await stored(reservation.id);
  assert.equal(data.driverStatus, 'driver-offered');
  assert.equal(data.directAssignment, false);
  assert.equal(data.driverAmount, 45);
  assert.equal(data.offerComment, 'Airport run');
  assert.deepEqual((await offers(reservation.id)).map((o) => o.id), ['offer-omar']);
  await context.close();
});

test('a flash check passes for a seeded licence, and editing the plate hides "Flash assign"', async () => {
  const reservation = await fixture('assignment-open');
  const { context, page, row } = await openRow(reservation);
  await row.getByRole('button', { name: 'Flash assignment' }).click();
  const dialog = page.getByRole('dialog');
  await dialog.getByRole('heading', { name: 'Flash driver assignment' }).waitFor();
  await dialog.getByRole('button', { name: 'Check live TLC' }).click();
  await dialog.getByText('Complete all six required fields before the live TLC check.').waitFor();
  await dialog.getByLabel('Driver name').fill('Jordan  Ellis');
  await dialog.getByLabel('Driver phone').fill('+1 917 555 0199');
  await dialog.getByLabel('Vehicle plate').fill('t709 999c');
  await dialog.getByLabel('TLC license #').fill('5809999');
  await dialog.getByLabel('Driver email').fill('Jordan.Ellis@example.com');
  await dialog.getByLabel('Driver amount ($)').fill('70');
  await dialog.getByRole('button', { name: 'Check live TLC' }).click();
  await dialog.getByText('Live TLC check passed').waitFor();
  await dialog.getByText('Official TLC name: ELLIS,JORDAN').waitFor();
  const assign = dialog.getByRole('button', { name: 'Flash assign', exact: true });
  await assign.waitFor();
  await dialog.getByLabel('Vehicle plate').fill('T709999D');
  await assign.waitFor({ state: 'detached' });
  await dialog.getByText('TLC check required').waitFor();
  await context.close();
});
