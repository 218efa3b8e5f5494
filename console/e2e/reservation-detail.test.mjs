// The reservation detail end to end against the seeded backend (with its test hooks): opening by
// number, the assignment dialog from the address, a dispatch-authority fare, collecting and
// refunding money, deleting a cash collection, a cancelled status and a duplicate.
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

async function reservations(where) {
  const found = await call('POST', '/db/v1/query', { collection: `users/${session.user.uid}/reservations`, where });
  assert.equal(found.status, 200);
  return found.body.docs;
}

async function stored(id) {
  return (await call('GET', `/db/v1/documents/users/${session.user.uid}/reservations/${id}`)).body.data;
}

/** Upcoming unpaid New York trips that no named fixture uses, one per test that collects money. */
let unpaid = [];
async function unpaidTrip() {
  if (unpaid.length === 0) {
    const today = Math.floor(Date.now() / 1000);
    unpaid = (await reservations([{ field: 'paymentStatus', op: '==', value: 'payment-unpaid' }]))
      .filter((r) => r.data.companyProfileId === 'cp-new-york' && r.data.day > today && r.data.readableId > 1100)
      .filter((r) => (r.data.transactions ?? []).length === 0);
  }
  assert.ok(unpaid.length > 0, 'an unpaid seeded trip');
  return unpaid.shift();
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

/** A signed-in page showing the detail at `address` (after "#/reservations/"). */
async function openDetail(address) {
  const { context, page } = await openConsole(browser, backend, '#/login');
  await page.getByLabel('Email').fill(demo.admin);
  await page.getByLabel('Password').fill(demo.password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.locator('.desktop-shell').waitFor();
  await page.goto(`${backend.url}/index.html#/reservations/${address}`);
  await page.locator('.summary').waitFor();
  return { context, page };
}

const tab = (page, name) => page.getByRole('tab', { name: new RegExp(`^${name}`) });
const money = (n) => n.toFixed(2);

test('a reservation number opens its reservation, copied whole by "Copy JSON"; tab=dispatch&mode=direct opens the direct assignment', async () => {
  const [r1042] = await reservations([{ field: 'readableId', op: '==', value: 1042 }]);
  assert.equal(r1042.id, 'res-1042');
  const { context, page } = await openDetail('1042');
  await page.getByRole('main').getByRole('heading', { name: '#1042' }).waitFor();
  await page.locator('.subtitle', { hasText: r1042.data.pu.formatted_address }).waitFor();
  await page.getByText(`Stop 2`).waitFor();
  await page.locator('.summary', { hasText: 'Confirmed' }).waitFor();
  assert.equal(await tab(page, 'Overview').getAttribute('aria-selected'), 'true');

  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await tab(page, 'All data').click();
  await page.getByRole('button', { name: 'Copy JSON' }).click();
  await page.getByText('Reservation JSON copied.').waitFor();
  const copied = JSON.parse(await page.evaluate(() => navigator.clipboard.readText()));
  assert.equal(copied.id, 'res-1042');
  assert.equal(copied.readableId, 1042);

  await page.goto(`${backend.url}/index.html#/reservations/res-1042?tab=dispatch&mode=direct`);
  const dialog = page.getByRole('dialog');
  await dialog.getByRole('heading', { name: 'Reservation #1042' }).waitFor();
  assert.equal(await dialog.getByRole('group', { name: 'Assignment mode' }).getByRole('button', { name: 'Direct assignment' }).getAttribute('aria-pressed'), 'true');
  assert.equal(await tab(page, 'Dispatch & offers').getAttribute('aria-selected'), 'true');
  await context.close();
});

test('a dispatch-authority trip shows its sale tax, Black Car Fund and stored total', async () => {
  // The seeded TLC base profile dispatches; a trip is moved onto it with the engine's fare for it.
  const profileId = 'cp-tlc-base';
  const profile = (await call('GET', `/db/v1/documents/users/${session.user.uid}/company-profiles/${profileId}`)).body.data;
  assert.equal(profile.tlcBaseClaim.status, 'approved');
  const [trip] = await reservations([{ field: 'readableId', op: '==', value: 1048 }]);
  const reservation = { ...trip.data, id: trip.id, companyProfileId: profileId, vehicleTypeId: 'vt-sedan', serviceTypeId: 'st-transfer' };
  const rates = await call('POST', `/api/widget/${session.user.uid}/${profileId}/vehicle-rates`, { reservation, oldRate: true, vehicleIdForOld: 'vt-sedan' });
  assert.equal(rates.status, 200);
  const fare = rates.body.ratesPack[0].fare;
  assert.ok(fare.taxesAll.some((tax) => tax.id === 'system:black-car-fund'), 'the fare carries the Black Car Fund');
  const patched = await call('PATCH', `/api/test-hooks/reservations/${trip.id}`, {
    fields: {
      companyProfileId: profileId, companyProfile: { ...profile, id: profileId }, rateData: fare, ratesPack: fare, autoRate: true,
      price: fare.price, generatedPrice: fare.price,
    },
  });
  assert.equal(patched.status, 200);

  const { context, page } = await openDetail(`${trip.id}?tab=rates`);
  const table = page.locator('.rate-table');
  await table.waitFor();
  await table.locator('tr', { hasText: 'Sale tax' }).first().waitFor();
  await table.locator('tr', { hasText: 'Black Car Fund' }).first().waitFor();
  const total = money(fare.price);
  await page.getByRole('heading', { name: /Rate breakdown/ }).getByText(`${total} USD`).waitFor();
  await table.locator('tr.total', { hasText: total }).first().waitFor();
  await page.locator('.summary > div', { has: page.locator('dt', { hasText: /^Total$/ }) }).getByText(`${total} USD`).waitFor();
  await context.close();
});

test('cash is collected and its transaction deleted; a declined card shows its message', async () => {
  const trip = await unpaidTrip();
  const { context, page } = await openDetail(`${trip.id}?tab=payments`);
  const panel = page.getByRole('region', { name: 'Collect payment' });
  await panel.locator('select[name="method"]').selectOption('cash');
  await panel.locator('input[name="amount"]').fill('25');
  await panel.getByRole('button', { name: 'Submit payment' }).click();
  await panel.getByText('Payment submitted.').waitFor();
  const history = page.getByRole('region', { name: 'Payment history' });
  await history.locator('tbody tr', { hasText: '25.00' }).waitFor();
  await tab(page, 'Payments').getByText('1', { exact: true }).waitFor();

  await history.getByRole('button', { name: 'Delete manual transaction' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Delete', exact: true }).click();
  await panel.getByText('Transaction deleted.').waitFor();
  const data = await stored(trip.id);
  assert.equal(data.transactions.length, 1);
  assert.equal(data.transactions[0].deleted, true);

  await panel.locator('select[name="method"]').selectOption('credit card');
  await panel.getByRole('radio', { name: /New card/ }).click();
  await panel.getByLabel('Card number').fill('4000 0000 0000 0002');
  await panel.getByLabel('Expiration date').fill('12 / 34');
  await panel.getByLabel('Security code').fill('123');
  await panel.locator('input[name="amount"]').fill('10');
  await panel.getByRole('button', { name: 'Submit payment' }).click();
  await panel.getByText('Your card was declined.').waitFor();
  assert.equal((await stored(trip.id)).transactions.length, 1);
  await context.close();
});

test('a test card collects 100.00; refunding 30.00 leaves 70.00 on offer', async () => {
  const trip = await unpaidTrip();
  const { context, page } = await openDetail(`${trip.id}?tab=payments`);
  const panel = page.getByRole('region', { name: 'Collect payment' });
  await panel.getByRole('radio', { name: /New card/ }).click();
  await panel.getByLabel('Card number').fill('4242 4242 4242 4242');
  await panel.getByLabel('Expiration date').fill('12 / 34');
  await panel.getByLabel('Security code').fill('123');
  await panel.locator('input[name="amount"]').fill('100');
  await panel.getByRole('button', { name: 'Submit payment' }).click();
  await panel.getByText('Payment submitted.').waitFor();

  const history = page.getByRole('region', { name: 'Payment history' });
  await history.getByRole('button', { name: 'Refund transaction' }).click();
  let refund = page.getByRole('dialog', { name: 'Refund transaction' });
  await refund.getByText('Partial refund').click();
  await refund.locator('input[name="refund-amount"]').fill('30');
  await refund.getByRole('button', { name: 'Refund 30.00 USD' }).click();
  await panel.getByText('Transaction refunded.').waitFor();
  const data = await stored(trip.id);
  assert.deepEqual(data.transactions.map((t) => [t.type, t.amount]), [['stripe', 100], ['refund', 30]]);

  await history.getByRole('button', { name: 'Refund transaction' }).first().click();
  refund = page.getByRole('dialog', { name: 'Refund transaction' });
  await refund.getByText('Available to refund 70.00 USD').waitFor();
  await refund.getByRole('button', { name: 'Refund 70.00 USD' }).waitFor();
  await context.close();
});

test('"Cancel" is disabled once the status reads Canceled, as soon as the document changes', async () => {
  const [r1051] = await reservations([{ field: 'readableId', op: '==', value: 1051 }]);
  const { context, page } = await openDetail(r1051.id);
  const cancel = page.getByRole('button', { name: 'Cancel', exact: true });
  assert.equal(await cancel.isEnabled(), true);
  const patched = await call('PATCH', `/api/test-hooks/reservations/${r1051.id}`, { fields: { reservationStatus: { name: 'Canceled' } } });
  assert.equal(patched.status, 200);
  await page.locator('.summary .pill', { hasText: 'Canceled' }).waitFor();
  assert.equal(await cancel.isDisabled(), true);
  await context.close();
});

test('duplicating with the proposed time opens a reservation exactly one day later; its round trip an hour after it', async () => {
  const [r1053] = await reservations([{ field: 'readableId', op: '==', value: 1053 }]);
  const { context, page } = await openDetail(r1053.id);
  let asked = '';
  page.once('dialog', async (dialog) => {
    asked = dialog.message();
    await dialog.accept(dialog.defaultValue());
  });
  await page.getByRole('button', { name: 'Duplicate' }).click();
  await page.getByText('Reservation duplicated.').waitFor();
  assert.equal(asked, 'New pickup date and time (YYYY-MM-DD HH:mm)');
  await page.waitForFunction((origin) => !location.hash.endsWith(`/${origin}`), r1053.id);
  const id = decodeURIComponent(new URL(page.url()).hash.split('/').pop());
  const copy = await stored(id);
  assert.equal(copy.day - r1053.data.day, 86400);
  assert.deepEqual(copy.duplication, { originId: r1053.id, originReadableId: 1053, roundTrip: false });
  await page.getByRole('main').getByRole('heading', { name: `#${copy.readableId}` }).waitFor();

  // A round trip of the copy: an hour later, pickup and drop-off swapped.
  page.once('dialog', async (dialog) => {
    asked = dialog.message();
    await dialog.accept(dialog.defaultValue());
  });
  await page.getByRole('button', { name: 'Round trip' }).click();
  await page.getByText('Round trip created.').waitFor();
  assert.equal(asked, 'Return pickup date and time (YYYY-MM-DD HH:mm)');
  await page.waitForFunction((origin) => !location.hash.endsWith(`/${origin}`), id);
  const back = await stored(decodeURIComponent(new URL(page.url()).hash.split('/').pop()));
  assert.equal(back.day - copy.day, 3600);
  assert.equal(back.pu.formatted_address, copy.do.formatted_address);
  assert.equal(back.do.formatted_address, copy.pu.formatted_address);
  assert.equal(back.duplication.roundTrip, true);
  await context.close();
});
