// The reservation form's mail flows against the seeded backend, which writes every mail to
// the outbox of its data folder: a quote vehicle's rows priced and sent (status Quoted, a
// quote mail), "Save" writing no mail while "Save & send notifications" does, a new client
// whose e-mail belongs to an account without a client role, and the update previews shown
// in frames without any permission.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { demo, launchBrowser, startBackend } from './harness.mjs';

let backend;
let browser;
before(async () => {
  backend = await startBackend();
  browser = await launchBrowser();
});
after(async () => { await browser?.close(); await backend?.stop(); });

async function signedInPage(hash) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, timezoneId: 'Europe/Berlin' });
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

/** The outbox's mails (file name and text), oldest first. */
async function outbox() {
  const folder = path.join(backend.dataDir, 'outbox');
  const names = (await readdir(folder, { recursive: true }).catch(() => [])).filter((name) => /\.(eml|txt)$/.test(name)).sort();
  return Promise.all(names.map(async (name) => ({ name, text: await readFile(path.join(folder, name), 'utf8') })));
}

async function waitFor(condition, describe, timeout = 15000) {
  const end = Date.now() + timeout;
  while (!(await condition())) {
    if (Date.now() > end) throw new Error(`timed out; ${await describe()}`);
    await new Promise((resolve) => setTimeout(resolve, 150));
  }
}

function newYorkDate(days) {
  return new Intl.DateTimeFormat('en-CA', { timeZone: 'America/New_York', year: 'numeric', month: '2-digit', day: '2-digit' })
    .format(new Date(Date.now() + days * 86400000));
}

async function pickPickup(page, date) {
  await page.locator('[data-trigger="date"]').click();
  const [year, month] = date.split('-').map(Number);
  await page.getByLabel('Year', { exact: true }).selectOption(String(year));
  await page.getByLabel('Month', { exact: true }).selectOption(String(month));
  await page.locator(`.dp-calendar-day[data-date="${date}"]`).click();
  await page.getByRole('button', { name: 'Set date' }).click();
  await page.locator('[data-trigger="time"]').click();
  const dialog = page.locator('.dp-dialog');
  await dialog.getByRole('button', { name: 'Choose hour' }).click();
  await dialog.getByRole('button', { name: '11', exact: true }).click();
  await dialog.getByLabel('Exact minute, zero to fifty-nine').fill('0');
  await dialog.getByRole('button', { name: 'AM', exact: true }).click();
  await dialog.getByRole('button', { name: 'Set time' }).click();
}

async function choosePlace(page, label, query, option) {
  await page.getByRole('combobox', { name: label, exact: true }).fill(query);
  await page.getByRole('option', { name: option }).first().click();
}

async function choose(page, pickerLabel, option) {
  await page.getByRole('button', { name: pickerLabel, exact: true }).click();
  await page.getByRole('option', { name: option }).first().click();
}

const openSection = (page, name) => page.locator('.form-nav').getByRole('button', { name }).click();

test('a quote vehicle generates rows; once priced, "Send quote" stores Quoted and writes the quote mail', async () => {
  const { context, page } = await signedInPage('/reservations/new');
  await pickPickup(page, newYorkDate(4));
  await choosePlace(page, 'Pickup *', 'JFK', /John F. Kennedy/);
  await choosePlace(page, 'Drop-off *', 'Waldorf', /Waldorf Astoria/);
  await choose(page, 'Job type', 'Event shuttle');
  // The seed marks one vehicle type for quotes; the form enters quote mode when it is chosen.
  await page.getByRole('button', { name: 'Vehicle type', exact: true }).click();
  const vehicles = await page.locator('.picker-option-label').allInnerTexts();
  await page.keyboard.press('Escape');
  let quoted = false;
  for (const label of vehicles) {
    await choose(page, 'Vehicle type', label);
    await page.waitForTimeout(100);
    if (await page.locator('.quote-panel').count()) { quoted = true; break; }
  }
  assert.ok(quoted, 'a seeded vehicle type asks for a quote');

  await openSection(page, /General/);
  await page.locator('input[name="passengers"]').fill('1');
  await openSection(page, /Rates and taxes/);
  // The route is calculated for the quote, which adds the distance row.
  await page.waitForFunction(() => [...document.querySelectorAll('.manual-row input')].some((input) => input.value === 'Requested miles'),
    null, { timeout: 20000 });
  const rows = page.locator('.manual-row');
  assert.ok((await rows.count()) >= 2, 'the ride and the distance are asked for');
  for (let index = 0; index < (await rows.count()); index += 1) {
    await rows.nth(index).getByLabel('Unit price').fill('40');
  }
  await openSection(page, /Passenger/);
  await choose(page, 'Client account', /Ava Thompson/);
  await page.locator('.form-list li').first().waitFor();
  await openSection(page, /Payment method/);

  const created = page.waitForResponse((r) => r.url().includes('/api/reservation/create'), { timeout: 30000 });
  const before = (await outbox()).length;
  await page.locator('.form-footer').getByRole('button', { name: 'Send quote' }).click();
  const dialog = page.getByRole('document', { name: 'Send quote?' });
  assert.match(await dialog.innerText(), /to ava\.thompson@example\.com/i);
  await dialog.getByRole('button', { name: 'Send quote' }).click();
  const response = await created;
  assert.equal(response.status(), 200, await response.text());
  const body = response.request().postDataJSON();
  assert.equal(body.sendQuote, true);
  assert.equal(body.reservation.reservationStatus, 'Eni0aM7IqPYqG7ZYCPBn');
  assert.equal(body.reservation.requestQuote, true);
  assert.equal(body.reservation.quoteRequest, false);
  await waitFor(async () => (await outbox()).slice(before).some((mail) => /quot/i.test(mail.text)),
    async () => `outbox: ${(await outbox()).slice(before).map((m) => m.name).join(', ')}`);
  await context.close();
});

/** Switches the stored notifications on through the record editor (the form keeps them as stored). */
async function notificationsOn(page) {
  await page.getByRole('button', { name: 'Show all data' }).click();
  const record = JSON.parse(await page.getByLabel('Reservation JSON').inputValue());
  const on = { send: true };
  record.confirmationEmails = {
    send: true, confirmation: { passenger: on, owner: on, dispatcher: on }, receipt: { passenger: on },
    driverAssignation: { passenger: on, owner: on, driver: on },
  };
  await page.getByLabel('Reservation JSON').fill(JSON.stringify(record, null, 2));
  await page.getByRole('button', { name: 'Apply JSON' }).click();
  await page.getByText('Complete reservation JSON applied to the editor.').waitFor();
}

async function editNotes(page, text) {
  await openSection(page, /General/);
  await page.locator('textarea[name="driver-note"]').fill(text);
  await page.locator('.form-header').getByRole('button', { name: 'Save', exact: true }).click();
  return page.getByRole('document', { name: 'Save reservation?' });
}

test('"Save" writes no mail; "Save & send notifications" writes the update mails', async () => {
  const { context, page } = await signedInPage('/reservations/1044/edit');
  let before = (await outbox()).length;
  let updated = page.waitForResponse((r) => r.url().includes('/api/reservation/update/'));
  await (await editNotes(page, 'Quiet change')).getByRole('button', { name: 'Save', exact: true }).click();
  assert.equal((await updated).request().postDataJSON().sendNotifications, false);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  assert.equal((await outbox()).length, before, 'no mail for a plain save');

  await page.goto(`${backend.url}/index.html#/reservations/1044/edit`);
  await page.locator('.form-nav').waitFor({ timeout: 20000 });
  await notificationsOn(page);
  before = (await outbox()).length;
  updated = page.waitForResponse((r) => r.url().includes('/api/reservation/update/'));
  await (await editNotes(page, 'Announced change')).getByRole('button', { name: 'Save & send notifications' }).click();
  const sent = (await updated).request().postDataJSON();
  assert.equal(sent.sendNotifications, true);
  assert.equal(sent.reservation.confirmationEmails.confirmation.passenger.send, true);
  await waitFor(async () => (await outbox()).length > before, async () => `outbox still holds ${(await outbox()).length}`);
  await context.close();
});

test('a new client whose e-mail belongs to an account without a client role is blocked', async () => {
  const { context, page } = await signedInPage('/reservations/new');
  await openSection(page, /Passenger/);
  await choose(page, 'Client account', 'Create new client');
  await page.locator('input[name="client-email"]').fill(demo.driver);
  await page.locator('input[name="client-phone"]').focus();
  await page.getByRole('alert').filter({ hasText: 'This user exists but does not have a compatible client role.' }).first().waitFor();
  await context.close();
});

test('"Preview emails" lists the update mails in frames without permissions', async () => {
  const { context, page } = await signedInPage('/reservations/1044/edit');
  await notificationsOn(page);
  const dialog = await editNotes(page, 'Previewed change');
  const answered = page.waitForResponse((r) => r.url().includes('/api/reservation/update/preview'));
  await dialog.getByRole('button', { name: 'Preview emails' }).click();
  assert.equal((await answered).status(), 200);
  const previews = page.getByRole('document', { name: 'Preview update emails' });
  await previews.locator('.form-mail').first().waitFor();
  assert.ok((await previews.locator('.form-mail h3').count()) >= 1);
  const frames = previews.locator('.form-mail iframe');
  for (let index = 0; index < (await frames.count()); index += 1) {
    assert.equal(await frames.nth(index).getAttribute('sandbox'), '');
  }
  await previews.getByRole('button', { name: 'Close' }).click();
  await context.close();
});
