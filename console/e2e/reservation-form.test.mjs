// The reservation form against the seeded backend, the browser in Tokyo while the company
// books in New York: a priced booking with a stop collected in cash, an airport service
// refused for an unknown flight, a new client with a company client's e-mail blocked, an edit
// of the notes that keeps the pickup's seconds (and cannot touch the stored transactions) and
// an edit to Cancelled that cancels before it updates; the edit form's assignment card driving
// the assignment dialog, and the update previews reached from the Emails tab.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { demo, launchBrowser, startBackend } from './harness.mjs';

let backend;
let browser;
before(async () => {
  backend = await startBackend();
  browser = await launchBrowser();
});
after(async () => { await browser?.close(); await backend?.stop(); });

async function signedInPage(hash) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, timezoneId: 'Asia/Tokyo' });
  const page = await context.newPage();
  await page.goto(`${backend.url}/index.html#/login`);
  await page.getByLabel('Email').fill(demo.admin);
  await page.getByLabel('Password').fill(demo.password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.locator('.desktop-shell').waitFor();
  await page.goto(`${backend.url}/index.html#${hash}`);
  await page.locator('.form-nav').waitFor({ timeout: 20000 });
  return { context, page };
}

/** "YYYY-MM-DD" in New York, `days` after today. */
function newYorkDate(days) {
  const parts = new Intl.DateTimeFormat('en-CA', { timeZone: 'America/New_York', year: 'numeric', month: '2-digit', day: '2-digit' })
    .format(new Date(Date.now() + days * 86400000));
  return parts;
}

async function pickPickup(page, date, hour, minute, period) {
  await page.locator('[data-trigger="date"]').click();
  const [year, month] = date.split('-').map(Number);
  await page.getByLabel('Year', { exact: true }).selectOption(String(year));
  await page.getByLabel('Month', { exact: true }).selectOption(String(month));
  await page.locator(`.dp-calendar-day[data-date="${date}"]`).click();
  await page.getByRole('button', { name: 'Set date' }).click();
  await page.locator('[data-trigger="time"]').click();
  const dialog = page.locator('.dp-dialog');
  await dialog.getByRole('button', { name: 'Choose hour' }).click();
  await dialog.getByRole('button', { name: String(hour), exact: true }).click();
  await dialog.getByLabel('Exact minute, zero to fifty-nine').fill(String(minute));
  await dialog.getByRole('button', { name: period, exact: true }).click();
  await dialog.getByRole('button', { name: 'Set time' }).click();
}

async function choosePlace(page, label, query, option) {
  const field = page.getByRole('combobox', { name: label, exact: true });
  await field.fill(query);
  await page.getByRole('option', { name: option }).first().click();
}

async function choose(page, pickerLabel, option) {
  await page.getByRole('button', { name: pickerLabel, exact: true }).click();
  await page.getByRole('option', { name: option }).first().click();
}

async function next(page) {
  await page.locator('.form-footer').getByRole('button', { name: 'Next' }).click();
}

test('a booking from JFK to a Manhattan hotel with a stop is priced, collected in cash and listed at once', async () => {
  const { context, page } = await signedInPage('/reservations/new');
  await pickPickup(page, newYorkDate(3), 10, 30, 'AM');
  assert.match(await page.locator('.form-panel').innerText(), /10:30 AM · America\/New_York/);
  await choosePlace(page, 'Pickup *', 'JFK', /John F. Kennedy/);
  await page.getByRole('button', { name: '+ Add stop' }).click();
  await choosePlace(page, 'Stop 1 location', 'Penn Station', /Pennsylvania Station/);
  await choosePlace(page, 'Drop-off *', 'Waldorf', /Waldorf Astoria/);
  await choose(page, 'Job type', 'Point-to-point transfer');
  await choose(page, 'Vehicle type', 'Executive Sedan');
  await next(page);

  await page.locator('input[name="passengers"]').fill('2');
  await page.locator('input[name="luggage"]').fill('1');
  await page.locator('textarea[name="all-note"]').fill('Booked by the form test');
  await next(page);
  await page.locator('select[name="reservation-status"]').selectOption({ label: 'Confirmed' });
  await next(page);
  await next(page);

  // The fare arrives on its own once the inputs are complete.
  const total = page.locator('.rates-section .total').first();
  await total.waitFor({ timeout: 20000 });
  const fare = /Calculated total ([\d,.]+) USD/.exec(await total.innerText());
  assert.ok(fare && Number(fare[1].replace(/,/g, '')) > 0, 'a positive fare is shown');
  assert.match(await page.locator('.form-panel').innerText(), /Distance|Reference/);
  await next(page);

  await choose(page, 'Client account', /Ava Thompson/);
  await page.locator('.form-passenger.chosen, .form-list li').first().waitFor();
  await next(page);

  await page.locator('select[name="method"]').selectOption('cash');
  const amount = Number(await page.locator('input[name="amount"]').inputValue());
  assert.equal(amount.toFixed(2), Number(fare[1].replace(/,/g, '')).toFixed(2), 'section 7 collects the total');

  const created = page.waitForResponse((r) => r.url().includes('/api/reservation/create'), { timeout: 30000 });
  await page.getByRole('button', { name: 'Save & collect' }).click();
  await page.waitForURL(/#\/reservations$/, { timeout: 5000 });
  const response = await created;
  assert.equal(response.status(), 200, await response.text());
  const body = await response.json();
  const request = response.request().postDataJSON();
  assert.equal(request.collect, true);
  assert.equal(request.transaction.paymentMethod, 'cash');
  assert.equal(request.reservation.waypoints.length, 1);
  const readableId = String(body.newReadableId ?? body.readableId ?? body.data?.readableId ?? body.reservation?.readableId ?? '');
  const id = String(body.newId ?? body.id ?? body.data?.id ?? body.reservation?.id ?? '');
  assert.ok(id, 'the backend answers with the new id');

  // The list shows the new number once the background save is done.
  await page.getByLabel('Date range', { exact: true }).selectOption('all-time');
  await page.getByLabel('Search reservations').fill(readableId);
  await page.getByLabel('Search reservations').press('Enter');
  await page.locator('.reservation-row', { hasText: readableId }).first().waitFor({ timeout: 15000 });

  // The stored reservation carries the cash transaction.
  await page.goto(`${backend.url}/index.html#/reservations/${id}/edit`);
  await page.locator('.form-nav').waitFor({ timeout: 20000 });
  await page.getByRole('button', { name: /Payment method/ }).click();
  const history = await page.locator('.form-panel').innerText();
  assert.match(history, /cash/i);
  assert.match(history, new RegExp(fare[1].replace(/[.,]/g, '.')));
  await context.close();
});

test('an airport service with an unknown flight number is refused', async () => {
  const { context, page } = await signedInPage('/reservations/new');
  await pickPickup(page, newYorkDate(1), 9, 15, 'PM');
  await choosePlace(page, 'Pickup *', 'JFK', /John F. Kennedy/);
  await choosePlace(page, 'Drop-off *', 'Waldorf', /Waldorf Astoria/);
  await choose(page, 'Job type', 'Airport pickup');
  await choose(page, 'Vehicle type', 'Executive Sedan');
  const airline = page.getByRole('combobox', { name: /Airline/ });
  await airline.fill('Delta Air Lines');
  await page.getByRole('option', { name: /Delta Air Lines/ }).first().click();
  await page.locator('input[name="flight-number"]').fill('9999');
  await page.getByText('No matching flight found').waitFor({ timeout: 15000 });
  await next(page);
  await page.getByRole('alert').filter({ hasText: 'The flight could not be matched.' }).waitFor();
  assert.equal(await page.locator('.form-panel').getAttribute('data-section'), 'route', 'the first section stays open');
  await context.close();
});

test("a new client with an existing company client's e-mail is blocked", async () => {
  const { context, page } = await signedInPage('/reservations/new');
  await page.getByRole('button', { name: /Passenger/ }).click();
  await choose(page, 'Client account', 'Create new client');
  await page.locator('input[name="client-first-name"]').fill('Ava');
  await page.locator('input[name="client-last-name"]').fill('Copy');
  await page.locator('input[name="client-phone"]').fill('+12125550199');
  await page.locator('input[name="client-email"]').fill('AVA.THOMPSON@example.com');
  await page.locator('input[name="client-phone"]').focus();
  const message = 'This email already belongs to Ava Thompson. Choose the existing client instead.';
  await page.getByRole('alert').filter({ hasText: message }).first().waitFor();
  await next(page);
  assert.ok((await page.locator('.form-banner.error').innerText()).includes(message));
  assert.equal(await page.locator('.form-panel').getAttribute('data-section'), 'people');
  await context.close();
});

/** The loaded record as the JSON editor shows it. */
async function recordOf(page) {
  await page.getByRole('button', { name: 'Show all data' }).click();
  const record = JSON.parse(await page.getByLabel('Reservation JSON').inputValue());
  await page.getByRole('button', { name: 'Hide all data' }).click();
  return record;
}

async function waitFor(condition, describe, timeout = 15000) {
  const end = Date.now() + timeout;
  while (!condition()) {
    if (Date.now() > end) throw new Error(`timed out; seen ${describe()}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

async function saveWithoutNotifications(page) {
  await page.locator('.form-header').getByRole('button', { name: 'Save', exact: true }).click();
  const dialog = page.getByRole('document', { name: 'Save reservation?' });
  await dialog.getByRole('button', { name: 'Save', exact: true }).click();
}

test('editing only the notes keeps the pickup instant to the second', async () => {
  const { context, page } = await signedInPage('/reservations/1042/edit');
  const original = await recordOf(page);
  const withSeconds = original.day - (original.day % 60) + 17;

  // Give the stored pickup some seconds through the record editor, and save it.
  await page.getByRole('button', { name: 'Show all data' }).click();
  // The editor may change any field but the stored transactions.
  const forged = [{ id: 'forged', action: 'collect', amount: 999, paymentMethod: 'cash' }];
  await page.getByLabel('Reservation JSON').fill(JSON.stringify({ ...original, day: withSeconds, transactions: forged }, null, 2));
  await page.getByRole('button', { name: 'Apply JSON' }).click();
  await page.getByText('Complete reservation JSON applied to the editor.').waitFor();
  let saved = page.waitForResponse((r) => r.url().includes('/api/reservation/update/'));
  await saveWithoutNotifications(page);
  await page.waitForURL(new RegExp(`#/reservations/${original.id}$`));
  const first = (await saved).request().postDataJSON().reservation;
  assert.equal(first.day, withSeconds);
  assert.deepEqual(first.transactions, original.transactions ?? []);

  // Now only the notes change: the stored seconds survive.
  await page.goto(`${backend.url}/index.html#/reservations/${original.id}/edit`);
  await page.locator('.form-nav').waitFor({ timeout: 20000 });
  assert.equal((await recordOf(page)).day, withSeconds);
  await page.getByRole('button', { name: /General/ }).click();
  await page.locator('textarea[name="driver-note"]').fill('Gate code 4411');
  saved = page.waitForResponse((r) => r.url().includes('/api/reservation/update/'));
  await saveWithoutNotifications(page);
  const sent = (await saved).request().postDataJSON();
  assert.equal(sent.reservation.day, withSeconds);
  assert.equal(sent.reservation.notesForDriver, 'Gate code 4411');
  assert.equal(sent.sendNotifications, false);
  await context.close();
});

test('choosing Cancelled cancels the reservation, then saves the rest without notifications', async () => {
  const { context, page } = await signedInPage('/reservations/1043/edit');
  const calls = [];
  page.on('request', (request) => {
    const url = request.url();
    if (request.method() === 'PATCH' && (url.endsWith('/cancel') || url.includes('/api/reservation/update/'))) {
      calls.push({ kind: url.endsWith('/cancel') ? 'cancel' : 'update', body: request.postDataJSON() });
    }
  });
  page.on('console', (message) => { if (message.type() === 'error') console.log('# console:', message.text()); });
  await page.getByRole('button', { name: /Dispatchment info/ }).click();
  await page.locator('select[name="reservation-status"]').selectOption({ label: 'Cancelled' });
  await saveWithoutNotifications(page);
  await page.waitForURL(/#\/reservations\/[^/]+$/);
  await waitFor(() => calls.length >= 2, () => JSON.stringify(calls.map((c) => c.kind)));
  assert.deepEqual(calls.map((c) => c.kind), ['cancel', 'update']);
  assert.equal(calls[1].body.sendNotifications, false);
  assert.equal(calls[1].body.reservation.reservationStatus, 'reservation-cancelled');
  await context.close();
});

/** The seeded reservation in that assignment state, read through the document API. */
async function fixture(name) {
  const signIn = await fetch(`${backend.url}/auth/v1/sign-in`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ email: demo.admin, password: demo.password }),
  });
  const session = await signIn.json();
  const found = await fetch(`${backend.url}/db/v1/query`, {
    method: 'POST', headers: { Authorization: `Bearer ${session.idToken}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ collection: `users/${session.user.uid}/reservations`, where: [{ field: 'seedFixture', op: '==', value: name }] }),
  });
  const { docs } = await found.json();
  assert.equal(docs.length, 1, name);
  return docs[0];
}

test('the assignment card reads the offers and follows what the assignment dialog applies', async () => {
  const reservation = await fixture('assignment-accepted-offers');
  const { context, page } = await signedInPage(`/reservations/${reservation.id}/edit`);
  await page.getByRole('button', { name: /Dispatchment info/ }).click();
  const card = page.getByRole('region', { name: 'Driver assignment' }).first();
  const reads = (field, text) => card.locator(`[data-field="${field}"]`).filter({ hasText: text }).waitFor();
  await reads('driver-status', 'Accepted');
  await reads('assignment-mode', 'Driver offers 3 active offers');
  await reads('driver-amount', '65.00 USD');
  await card.getByRole('button', { name: 'Manage offers' }).click();
  const dialog = page.getByRole('dialog');
  await dialog.getByRole('tab', { name: /Active offers/ }).waitFor();
  await dialog.getByLabel('Select Nadia Brooks').check();
  await dialog.getByRole('button', { name: 'Assign user' }).click();
  await dialog.waitFor({ state: 'hidden' });
  await reads('driver-status', 'Pre assigned');
  await reads('assignment-mode', 'Driver offers 1 active offer');
  await context.close();
});

test('"Preview emails" on the Emails tab shows what an update would send', async () => {
  const { context, page } = await signedInPage('/reservations/1044/edit');
  await page.locator('.form-nav').getByRole('button', { name: /Emails/ }).click();
  const answered = page.waitForResponse((r) => r.url().includes('/api/reservation/update/preview'));
  await page.getByRole('region', { name: 'Update notifications' }).getByRole('button', { name: 'Preview emails' }).click();
  assert.equal((await answered).status(), 200);
  await page.getByRole('document', { name: 'Preview update emails' }).getByText(/No preview emails|@/).first().waitFor();
  await context.close();
});
